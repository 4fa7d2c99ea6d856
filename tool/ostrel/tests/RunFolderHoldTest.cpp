#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "testsupport/CurrentDirectory.h"
#include "testsupport/TempDir.h"
#include "tool/ostrel/RunFolderHold.h"

namespace {

namespace fs = std::filesystem;

// Each test in a run folder of its own, the current directory, as the program has it.
class RunFolder : public testing::Test {
protected:
    testsupport::TempDir m_dir;
    testsupport::CurrentDirectoryScope m_runFolder{m_dir.path()};
};

// A second holder (a copy with other settings) ends with status 2 and the holder's name; the
// first lets go at its end.
TEST_F(RunFolder, IsHeldByOneCopyAtATime) {
    RunFolderHold first = holdRunFolder();
    ASSERT_TRUE(first.lock);
    EXPECT_FALSE(first.endWith);
    RunFolderHold second = holdRunFolder();
    EXPECT_FALSE(second.lock);
    EXPECT_EQ(second.endWith, std::optional<int>(2));
    EXPECT_EQ(second.message, "ostrel: run folder " + m_dir.path().string() + " is in use by process " +
                                  std::to_string(::getpid()) + "\n");
    first.lock.reset();
    EXPECT_FALSE(fs::exists(m_dir.path() / "ostrel.lock"));
    EXPECT_TRUE(holdRunFolder().lock);
}

TEST_F(RunFolder, ALockFileThatCannotBeOneEndsTheStartWithTheReason) {
    fs::create_directory(m_dir.path() / "ostrel.lock");
    RunFolderHold hold = holdRunFolder();
    EXPECT_EQ(hold.endWith, std::optional<int>(2));
    EXPECT_EQ(hold.message, "ostrel: cannot use the run folder " + m_dir.path().string() +
                                ": ostrel.lock: Is a directory\n");
}

}  // namespace
