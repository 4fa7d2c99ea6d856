#include <gtest/gtest.h>

#include <sys/stat.h>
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
    // The holder is the process the system lists for the lock, whatever number the file holds
    // (one that could not write its own leaves another's there).
    std::ofstream(path, std::ios::trunc) << "999999\n";
    EXPECT_FALSE(LockFile::take(path, refusal));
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

// Whatever else lies in the file's place is refused, named, and left as it is; nothing is made
// through a link.
TEST(LockFile, AnythingButAFileInItsPlaceIsRefusedAndLeftAsItIs) {
    struct Case {
        const char* name;
        void (*make)(const fs::path& lock, const fs::path& elsewhere);
        int error;
        const char* reason;
    };
    const Case cases[] = {
        {"link to a file",
         [](const fs::path& lock, const fs::path& elsewhere) {
             std::ofstream(elsewhere) << "a file\n";
             fs::create_symlink(elsewhere, lock);
         },
         ELOOP, "a link"},
        {"link that leads nowhere",
         [](const fs::path& lock, const fs::path& elsewhere) { fs::create_symlink(elsewhere, lock); }, ELOOP,
         "a link that leads nowhere"},
        {"pipe", [](const fs::path& lock, const fs::path&) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); },
         EINVAL, "not a regular file"},
        {"folder", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); }, EISDIR,
         "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const fs::path lock = dir.path() / "ostrel.lock";
        const fs::path elsewhere = dir.path() / "elsewhere";
        c.make(lock, elsewhere);
        const fs::file_type was = fs::symlink_status(lock).type();
        LockFile::Refusal refusal;
        EXPECT_FALSE(LockFile::take(lock, refusal));
        EXPECT_FALSE(refusal.inUse);
        EXPECT_TRUE(refusal.present);
        EXPECT_EQ(refusal.error, c.error);
        EXPECT_EQ(refusal.reason(), c.reason);
        EXPECT_EQ(fs::symlink_status(lock).type(), was);
        if (fs::is_regular_file(elsewhere)) {
            std::ifstream file(elsewhere);
            std::string text;
            std::getline(file, text);
            EXPECT_EQ(text, "a file");
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(elsewhere))) << "made through the link";
        }
    }
}

}  // namespace
