#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>

#include <sys/stat.h>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <functional>
#include <optional>

#include "platform/files/FileApi.h"
#include "platform/files/FileSystem.h"
#include "platform/files/WholeFile.h"
#include "platform/files/WholeFileTransaction.h"
#include "platform/kernel/Utf8.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TempDir.h"

namespace {

namespace fs = std::filesystem;
using platform::files::replaceFileWhole;
using platform::files::WholeFileTransaction;

std::string readHostFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in a folder, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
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
        // At most the one temporary file a kill amid a write leaves, which the next writer takes.
        const auto names = namesIn(dir.path());
        EXPECT_TRUE(names == std::vector<std::string>({"settings.ini"}) ||
                    names == std::vector<std::string>({"settings.ini", "settings.ini.tmp"}))
            << names.size() << " files, the last " << names.back();
    }
    ::unsetenv(kChildFolder);
    // The next start sweeps what the last kill left.
    WholeFileTransaction::removeLeftover(file);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>({"settings.ini"}));
}

// The file replaced is the old one with new content: a file private to its owner stays so.
TEST(WholeFile, TheNewFileKeepsTheModeOfTheOld) {
    testsupport::TempDir dir;
    const fs::path file = dir.path() / "Ostrel.ini";
    for (const fs::perms mode : {fs::perms(0600), fs::perms(0640), fs::perms(0444)}) {
        SCOPED_TRACE(static_cast<int>(mode));
        ASSERT_TRUE(replaceFileWhole(file, kOld));
        fs::permissions(file, mode, fs::perm_options::replace);
        ASSERT_TRUE(replaceFileWhole(file, kNew));
        EXPECT_EQ(fs::status(file).permissions(), mode);
        fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    }
}

// A temporary file a killed writer left is the next writer's: it is emptied, filled and renamed
// into place, and nothing is left beside the file.
TEST(WholeFile, ATemporaryFileAKilledWriterLeftIsTakenOverByTheNextWriter) {
    testsupport::TempDir dir;
    const fs::path file = dir.path() / "Ostrel.ini";
    ASSERT_TRUE(replaceFileWhole(file, kOld));
    std::ofstream(WholeFileTransaction::temporaryPathOf(file), std::ios::binary) << kNew << kNew;
    ASSERT_TRUE(replaceFileWhole(file, "short"));
    EXPECT_EQ(readHostFile(file), "short");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>({"Ostrel.ini"}));
}

// A sweep removes only what no live writer holds.
TEST(WholeFile, TheSweepSparesTheFileALiveWriterHolds) {
    testsupport::TempDir dir;
    const fs::path file = dir.path() / "Ostrel.ini";
    {
        WholeFileTransaction writing(file);
        ASSERT_TRUE(writing.write("new"));
        WholeFileTransaction::removeLeftover(file);
        EXPECT_TRUE(fs::exists(WholeFileTransaction::temporaryPathOf(file)));
        EXPECT_TRUE(writing.commit());
    }
    EXPECT_EQ(readHostFile(file), "new");
    std::ofstream(WholeFileTransaction::temporaryPathOf(file)) << "left";
    WholeFileTransaction::removeLeftover(file);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>({"Ostrel.ini"}));
}

// Writers of one file, on threads of their own, take turns: the file is always one content whole.
TEST(WholeFile, WritersOfOneFileTakeTurns) {
    testsupport::TempDir dir;
    const fs::path file = dir.path() / "Ostrel.ini";
    std::vector<std::string> contents;
    for (int writer = 0; writer < 4; ++writer) contents.push_back(std::string(1000 + 4099 * writer, 'a' + writer));
    std::vector<std::thread> writers;
    for (const std::string& content : contents) {
        writers.emplace_back([&file, &content] {
            for (int n = 0; n < 50; ++n) EXPECT_TRUE(replaceFileWhole(file, content));
        });
    }
    for (int n = 0; n < 200; ++n) {
        const std::string seen = readHostFile(file);
        EXPECT_TRUE(seen.empty() || std::find(contents.begin(), contents.end(), seen) != contents.end())
            << seen.size() << " bytes";
    }
    for (auto& writer : writers) writer.join();
    EXPECT_NE(std::find(contents.begin(), contents.end(), readHostFile(file)), contents.end());
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>({"Ostrel.ini"}));
}

// Every failure names its step and its file; the old file stays as it was and nothing is left
// beside it.
TEST(WholeFile, AFailureNamesItsStepAndItsFile) {
    testsupport::TempDir dir;
    const fs::path file = dir.path() / "Ostrel.ini";
    const fs::path temporary = WholeFileTransaction::temporaryPathOf(file);
    const std::wstring disk = platform::kernel::fromUtf8(dir.path().string());
    platform::files::MountScope mount(disk, dir.path());
    const struct {
        const char* name;
        fs::path target;
        std::function<void()> spoil;
        std::string says;
    } cases[] = {
        {"a folder that is not there", dir.path() / "none" / "Ostrel.ini", [] {},
         "cannot create " + (dir.path() / "none" / "Ostrel.ini.tmp").string() + ": No such file or directory"},
        {"a folder in the file's place", dir.path() / "folder", [&] { fs::create_directory(dir.path() / "folder"); },
         "cannot replace " + (dir.path() / "folder").string() + ": Is a directory"},
        {"a folder that takes no file", file,
         [&] { fs::permissions(dir.path(), fs::perms(0555), fs::perm_options::replace); },
         "cannot create " + temporary.string() + ": Permission denied"},
        {"a write that fails", file, [&] { platform::files::setWriteFailure(disk, ERROR_DISK_FULL); },
         "cannot write " + temporary.string() + ": No space left on device"},
        {"a disk that fills", file, [&] { platform::files::setWriteRoom(disk, kNew.size() / 2); },
         "cannot write " + temporary.string() + ": No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(replaceFileWhole(file, kOld));
        c.spoil();
        {
            WholeFileTransaction transaction(c.target);
            transaction.write(kNew);
            EXPECT_FALSE(transaction.commit());
            ASSERT_TRUE(transaction.failure());
            EXPECT_EQ(transaction.failure()->text(), c.says);
        }
        fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::add);
        platform::files::setWriteFailure(disk, ERROR_SUCCESS);
        platform::files::setWriteRoom(disk, std::nullopt);
        EXPECT_EQ(readHostFile(file), kOld);
        EXPECT_FALSE(fs::exists(temporary));
        fs::remove(dir.path() / "folder");
    }
}

// On a disk with a limited room, what a file takes comes back when it goes: a discarded write
// gives back what it took, a replaced file its old bytes; the free space follows the room.
TEST(WholeFile, AFileThatGoesGivesItsRoomBack) {
    testsupport::TempDir dir;
    const fs::path file = dir.path() / "dump0.bin";
    const std::wstring disk = platform::kernel::fromUtf8(dir.path().string());
    platform::files::MountScope mount(disk, dir.path());
    platform::files::setFreeSpace(disk, platform::files::DiskSpace{1 << 30, 1 << 30, 1 << 30});
    platform::files::WriteRoomScope room(disk, kOld.size() + kNew.size() - 1);
    const auto freeSpace = [&] {
        ULARGE_INTEGER available{};
        EXPECT_TRUE(GetDiskFreeSpaceExW(disk.c_str(), &available, nullptr, nullptr));
        return available.QuadPart;
    };
    EXPECT_EQ(freeSpace(), kOld.size() + kNew.size() - 1);
    ASSERT_TRUE(replaceFileWhole(file, kOld));
    EXPECT_EQ(freeSpace(), kNew.size() - 1);
    {
        WholeFileTransaction cut(file);
        EXPECT_FALSE(cut.write(kNew));
        EXPECT_EQ(freeSpace(), 0u);
    }
    EXPECT_EQ(freeSpace(), kNew.size() - 1);
    EXPECT_EQ(readHostFile(file), kOld);
    {
        WholeFileTransaction smaller(file);
        ASSERT_TRUE(smaller.write(kOld.substr(1)));
        ASSERT_TRUE(smaller.commit());
    }
    EXPECT_EQ(freeSpace(), kNew.size());
    platform::files::setFreeSpace(disk, std::nullopt);
}

// A writer whose disk cannot hold the old file and the new content at once drops the old one
// first: its room comes back at once and the new file keeps its mode; a write that fails after
// that leaves no file of the name. Where there is no plain file, nothing goes.
TEST(WholeFile, ATargetDroppedFirstGivesItsRoomBackAtOnce) {
    testsupport::TempDir dir;
    const fs::path file = dir.path() / "dump0.bin";
    const std::wstring disk = platform::kernel::fromUtf8(dir.path().string());
    platform::files::MountScope mount(disk, dir.path());
    const struct {
        const char* name;
        ULONGLONG roomAfterOld;
        std::optional<std::uintmax_t> dropped;
        bool kept;
        std::string left;
    } cases[] = {
        {"room for the new content in the old one's place", kNew.size() - kOld.size(), kOld.size(), true, kNew},
        {"room for less", kNew.size() - kOld.size() - 1, kOld.size(), false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(replaceFileWhole(file, kOld));
        fs::permissions(file, fs::perms(0640), fs::perm_options::replace);
        platform::files::WriteRoomScope room(disk, c.roomAfterOld);
        {
            WholeFileTransaction transaction(file);
            EXPECT_EQ(transaction.dropTarget(), c.dropped);
            EXPECT_FALSE(fs::exists(file));
            EXPECT_EQ(transaction.dropTarget(), std::nullopt);
            transaction.write(kNew);
            EXPECT_EQ(transaction.commit(), c.kept);
        }
        EXPECT_EQ(fs::exists(file) ? readHostFile(file) : "", c.left);
        if (c.kept) {
            EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
        }
        EXPECT_EQ(namesIn(dir.path()), c.kept ? std::vector<std::string>{"dump0.bin"} : std::vector<std::string>{});
    }
    // A link in the file's place is no file of this name to drop.
    fs::create_symlink(dir.path() / "elsewhere", file);
    WholeFileTransaction transaction(file);
    EXPECT_EQ(transaction.dropTarget(), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(file));
}

}  // namespace
