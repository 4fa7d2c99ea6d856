#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/LockFile.h"
#include "testsupport/TempDir.h"

namespace {

namespace fs = std::filesystem;
using platform::files::LockFile;

// One holder at a time, named in the file; letting go removes the file and frees the folder.
TEST(LockFile, NamesItsHolderAndRefusesASecondTaker) {
    testsupport::TempDir dir;
    const fs::path path = dir.path() / "ostrel.lock";
    LockFile::Refusal refusal;
    auto held = LockFile::take(path, refusal);
    ASSERT_TRUE(held) << refusal.error;
    std::ifstream file(path);
    std::string pid;
    file >> pid;
    EXPECT_EQ(pid, std::to_string(::getpid()));
    EXPECT_FALSE(LockFile::take(path, refusal));
    EXPECT_TRUE(refusal.inUse);
    EXPECT_EQ(refusal.holderText(), "process " + pid);
    held.reset();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(LockFile::take(path, refusal));
}

TEST(LockFile, AFolderInItsPlaceIsRefusedWithTheReason) {
    testsupport::TempDir dir;
    fs::create_directory(dir.path() / "ostrel.lock");
    LockFile::Refusal refusal;
    EXPECT_FALSE(LockFile::take(dir.path() / "ostrel.lock", refusal));
    EXPECT_FALSE(refusal.inUse);
    EXPECT_EQ(refusal.error, EISDIR);
}

}  // namespace
