#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>

#include <sys/stat.h>
#include <string>
#include <thread>

#include <csignal>

#include "platform/files/WholeFile.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TempDir.h"

namespace {

namespace fs = std::filesystem;
using platform::files::replaceFileWhole;

std::string readHostFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int filesIn(const fs::path& folder) {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
    return count;
}

// Two contents of different lengths, so that a file cut at any byte matches neither.
const std::string kOld(64 * 1024, 'o');
const std::string kNew(96 * 1024, 'n');
const char* const kChildFolder = "WHOLE_FILE_TEST_FOLDER";

TEST(WholeFile, ReplacesTheFileAndLeavesNothingBeside) {
    testsupport::TempDir dir;
    const fs::path file = dir.path() / "settings.ini";
    ASSERT_TRUE(replaceFileWhole(file, kOld));
    ASSERT_TRUE(replaceFileWhole(file, kNew));
    EXPECT_EQ(readHostFile(file), kNew);
    EXPECT_EQ(filesIn(dir.path()), 1);
}

TEST(WholeFile, AFailedWriteKeepsTheOldFile) {
    testsupport::TempDir dir;
    const fs::path file = dir.path() / "rtc-offset";
    ASSERT_TRUE(replaceFileWhole(file, kOld));
    std::string error;
    EXPECT_FALSE(replaceFileWhole(
        file, [](std::FILE* out) { return std::fputs("half", out) >= 0 && false; }, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readHostFile(file), kOld);
    EXPECT_EQ(filesIn(dir.path()), 1);
}

TEST(WholeFile, AFolderInTheWayIsRefusedWithItsReason) {
    testsupport::TempDir dir;
    std::string error;
    EXPECT_FALSE(replaceFileWhole(dir.path(), kOld, &error));
    EXPECT_EQ(error, "Is a directory");
    EXPECT_FALSE(replaceFileWhole(dir.path() / "no-such-folder" / "file", kOld, &error));
    EXPECT_EQ(error, "No such file or directory");
}

// Whatever lies under a kept file's name, the reader comes back at once with the file, nothing,
// or the reason it refused: never blocked on a pipe, never reading a huge file.
TEST(SmallFile, ReadsARegularFileAndRefusesWhatIsNone) {
    using Outcome = platform::files::SmallFileRead::Outcome;
    testsupport::TempDir dir;
    const fs::path folder = dir.path() / "folder";
    fs::create_directory(folder);
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0644), 0);
    fs::create_symlink(dir.path() / "gone", dir.path() / "dangling");
    fs::create_symlink(folder, dir.path() / "to-folder");
    std::ofstream(dir.path() / "small") << "12\n";
    fs::create_symlink(dir.path() / "small", dir.path() / "to-small");
    std::ofstream(dir.path() / "limit") << std::string(100, 'x');
    std::ofstream(dir.path() / "large") << std::string(101, 'x');
    struct Case {
        const char* name;
        Outcome outcome;
        const char* content;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", Outcome::missing, "", ""},
        {"folder", Outcome::unreadable, "", "Is a directory"},
        {"pipe", Outcome::unreadable, "", "not a regular file"},
        {"dangling", Outcome::unreadable, "", "a link that leads nowhere"},
        {"to-folder", Outcome::unreadable, "", "Is a directory"},
        {"small", Outcome::read, "12\n", ""},
        {"to-small", Outcome::read, "12\n", ""},
        {"limit", Outcome::read, "", ""},
        {"large", Outcome::tooLarge, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = platform::files::readSmallFile(dir.path() / c.name, 100);
        EXPECT_EQ(read.outcome, c.outcome);
        EXPECT_EQ(read.reason, c.reason);
        if (c.outcome == Outcome::read && *c.content != '\0') {
            EXPECT_EQ(read.content, c.content);
        }
    }
    EXPECT_EQ(platform::files::readSmallFile(dir.path() / "limit", 100).content,
              std::string(100, 'x'));
    EXPECT_EQ(platform::files::readSmallFile(dir.path() / "large", 100).size, 101u);
}

// The writer of the kill test: started by it as a process of its own, it replaces the file with
// one content and the other for ever. Run on its own, it has nothing to do.
TEST(WholeFileKill, WriterChild) {
    const char* folder = std::getenv(kChildFolder);
    if (folder == nullptr) GTEST_SKIP() << "started only by the kill test";
    const fs::path file = fs::path(folder) / "settings.ini";
    std::printf("writing\n");
    std::fflush(stdout);
    for (bool old = false;; old = !old) replaceFileWhole(file, old ? kOld : kNew);
}

TEST(WholeFileKill, AKillAtAnyMomentLeavesTheOldOrTheNewFileWhole) {
    testsupport::TempDir dir;
    const fs::path file = dir.path() / "settings.ini";
    ASSERT_TRUE(replaceFileWhole(file, kOld));
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> moment(0, 20000);
    ::setenv(kChildFolder, dir.path().c_str(), 1);
    for (int kill = 0; kill < 40; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        testsupport::ChildProcess writer("/proc/self/exe", {"--gtest_filter=WholeFileKill.WriterChild"});
        ASSERT_TRUE(writer.waitForOutput("writing"));
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        writer.signal(SIGKILL);
        EXPECT_EQ(writer.wait(), 128 + SIGKILL);
        const std::string content = readHostFile(file);
        EXPECT_TRUE(content == kOld || content == kNew) << content.size() << " bytes";
    }
    ::unsetenv(kChildFolder);
}

}  // namespace
