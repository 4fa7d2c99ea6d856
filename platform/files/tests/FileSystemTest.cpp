/*
 * Drives the Win32-style file calls against real host folders and checks both sides: what a call
 * returned together with GetLastError, and what std::filesystem then finds on the disk. The
 * fixtures mount a temporary folder under a device name, so the calls get paths below that name
 * while content is prepared and read back through host paths. Small helpers wrap opening, writing
 * and searching; they leave the last error for the test to read, which has to happen before
 * another call can replace it. Imposed disk conditions belong to a mount, so they also reach
 * handles opened earlier.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ostream>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/FileApi.h"
#include "platform/files/FileSystem.h"
#include "platform/files/Wildcard.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Utf8.h"
#include "testsupport/TempDir.h"

namespace {

namespace fs = std::filesystem;
using platform::UniqueHandle;
using namespace platform::files;

// Creates the parent folders first, because an ofstream makes none. Binary mode keeps "\r\n" and
// the byte counts as given, and the unnamed stream closes at the end of its statement, so the
// content is in the file when this returns.
void writeHostFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Reads past the file layer. A file that cannot be opened gives "", just as an empty one does, so
// tests that need to know whether it exists ask fs::exists.
std::string readHostFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Installs the file layer ahead of each open, so it runs many times over, from several threads at
// once in the thread test. The caller owns the returned handle and puts it in a UniqueHandle,
// which tests false after a failed open.
HANDLE openFile(const std::wstring& path, DWORD access, DWORD share, DWORD creation) {
    installFileLayer();
    return CreateFileW(path.c_str(), access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// True only when the call succeeds and all bytes were taken, so a short write counts as a failure.
// The last error stays as WriteFile left it.
bool writeText(HANDLE file, const std::string& text) {
    DWORD written = 0;
    return WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

// A removable disk mounted on a fresh folder for each test.
class MountedDisk : public testing::Test {
protected:
    // Has to stand before m_disk: members are built in this order and destroyed in reverse, so the
    // mount gets an existing path and ends before its folder's owner does.
    testsupport::TempDir m_dir;
    MountScope m_disk{L"\\Removable Disk", m_dir.path()};
};

TEST_F(MountedDisk, DevicePathsReachTheMountedFolder) {
    EXPECT_TRUE(CreateDirectoryW(L"\\Removable Disk\\Log Files", nullptr));
    EXPECT_TRUE(fs::is_directory(m_dir.path() / "Log Files"));
    // A present disk answers that its root exists.
    EXPECT_FALSE(CreateDirectoryW(L"\\Removable Disk", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The first call made this folder, so the same call now fails, with the error the root gave.
    EXPECT_FALSE(CreateDirectoryW(L"\\Removable Disk\\Log Files", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
}

TEST_F(MountedDisk, AnAbsentDiskHasNoPaths) {
    // The absent name starts with the mounted one, so a lookup that compared beginnings alone
    // would take it for the present disk. A mount's name has to match as a whole component.
    EXPECT_FALSE(CreateDirectoryW(L"\\Removable Disk2\\Log Files", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(CreateDirectoryW(L"\\Removable Disk2", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    ULARGE_INTEGER available{};
    EXPECT_FALSE(GetDiskFreeSpaceExW(L"\\Removable Disk2", &available, nullptr, nullptr));
    UniqueHandle<> file(openFile(L"\\Removable Disk2\\x.txt", GENERIC_WRITE, 0, CREATE_ALWAYS));
    EXPECT_FALSE(file);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(MountedDisk, NamesBelowAMountIgnoreCase) {
    writeHostFile(m_dir.path() / "Log Files" / "Run_01.TXT", "abc");
    std::vector<BYTE> data;
    // The error comes back as the return value here, so GetLastError is not asked.
    ASSERT_EQ(readWholeFile(L"\\REMOVABLE DISK\\log files\\run_01.txt", data), ERROR_SUCCESS);
    EXPECT_EQ(std::string(data.begin(), data.end()), "abc");
    // A new file in a folder spelled differently lands in the existing folder.
    UniqueHandle<> file(openFile(L"\\removable disk\\LOG FILES\\new.txt", GENERIC_WRITE, 0,
                                 CREATE_NEW));
    ASSERT_TRUE(file);
    // Asks the host for the folder's original spelling: on a host that tells case apart, a second
    // folder "LOG FILES" would hold the file and this would fail.
    EXPECT_TRUE(fs::exists(m_dir.path() / "Log Files" / "new.txt"));
}

// Threads resolve names below the mount at once, each in its own case, while another disk is
// mounted and taken away again and again beside it: each reaches its own file, and the other
// disk's names reach it only while it is mounted.
TEST_F(MountedDisk, NamesResolvedByManyThreadsAtOnceReachTheirOwnFilesWhileDisksComeAndGo) {
    constexpr int threads = 6;
    constexpr int rounds = 40;
    for (int n = 0; n < threads; ++n) {
        writeHostFile(m_dir.path() / "Logs" / ("Chip" + std::to_string(n) + ".txt"), "chip " + std::to_string(n));
    }
    // One slot for each thread, so the counts need no lock; they are read after the joins.
    std::vector<int> wrong(threads, 0);
    std::vector<std::thread> readers;
    for (int n = 0; n < threads; ++n) {
        // The number is captured by value because the loop variable moves on while the thread
        // runs. Failures are counted, not asserted, and judged on the main thread.
        readers.emplace_back([n, &wrong] {
            const std::wstring name = L"\\REMOVABLE DISK\\logs\\cHIP" + std::to_wstring(n) + L".TXT";
            for (int i = 0; i < rounds; ++i) {
                UniqueHandle<> file(openFile(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
                char text[16] = {};
                DWORD read = 0;
                // ReadFile runs only when the open succeeded. Comparing the exact text shows a
                // thread that reached another thread's file: thread 3 accepts "chip 3" and nothing
                // else.
                if (!file || !ReadFile(file.get(), text, sizeof text, &read, nullptr) ||
                    std::string(text, read) != "chip " + std::to_string(n)) {
                    ++wrong[n];
                }
            }
        });
    }
    testsupport::TempDir other;
    writeHostFile(other.path() / "Card.txt", "card");
    int whileMounted = 0;
    int afterwards = 0;
    for (int i = 0; i < rounds; ++i) {
        {
            // The inner braces bound the mount's life. The handle is declared after the mount, so
            // it is closed before the mount ends, and the open below them meets a name that is no
            // longer served.
            MountScope card{L"\\Storage Card", other.path()};
            UniqueHandle<> file(openFile(L"\\storage card\\CARD.TXT", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
            if (file) ++whileMounted;
        }
        UniqueHandle<> gone(openFile(L"\\Storage Card\\Card.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
        if (!gone) ++afterwards;
    }
    // Joined before the counts are read. Destroying a thread that is still joinable ends the whole
    // program, so nothing between the start and this line may leave the test early, as a failed
    // ASSERT would.
    for (auto& reader : readers) reader.join();
    // Both counts have to reach all 40 rounds; a single open that failed while mounted, or
    // succeeded afterwards, shows here.
    EXPECT_EQ(whileMounted, rounds);
    EXPECT_EQ(afterwards, rounds);
    for (int n = 0; n < threads; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(wrong[n], 0);
    }
}

TEST_F(MountedDisk, ParentReferencesNeverLeaveTheMount) {
    auto host = hostPath(L"\\Removable Disk\\..\\..\\etc\\passwd");
    EXPECT_FALSE(host);  // climbs to "\etc", which no mount serves
    // No folder "a" exists, yet "a\.." cancels out and the path is served: climbing is fine as
    // long as the result stays below the mount.
    auto inside = hostPath(L"\\Removable Disk\\a\\..\\b.txt");
    ASSERT_TRUE(inside);
    EXPECT_EQ(*inside, m_dir.path() / "b.txt");
}

// One row of the creation rules: whether "f.txt" stands there beforehand with the content "old",
// the creation mode, and what has to follow. The last error counts for successful opens too, since
// CREATE_ALWAYS and OPEN_ALWAYS report an existing file through it.
struct Disposition {
    const char* name;
    bool exists;
    DWORD creation;
    bool opens;
    DWORD lastError;
    const char* contentAfter;  // null: no file afterwards

    // Names the case in test listings.
    friend void PrintTo(const Disposition& c, std::ostream* os) { *os << c.name; }
};

// Joins the mounted folder with a table row as parameter. Each row runs as a test of its own with
// a fresh fixture, so no row sees the "f.txt" of another.
class Dispositions : public MountedDisk, public testing::WithParamInterface<Disposition> {};

TEST_P(Dispositions, FollowTheCreationRules) {
    const Disposition& c = GetParam();
    if (c.exists) {
        writeHostFile(m_dir.path() / "f.txt", "old");
    }
    UniqueHandle<> file(openFile(L"\\Removable Disk\\f.txt", GENERIC_READ | GENERIC_WRITE, 0,
                                 c.creation));
    // Saved at once, before the checks and the closing of the handle can change it.
    DWORD error = GetLastError();
    EXPECT_EQ(static_cast<bool>(file), c.opens);
    EXPECT_EQ(error, c.lastError);
    file.reset();
    // A null content asks that the failed open made no file; a text asks what the open left in it,
    // "old" where nothing may be touched.
    if (c.contentAfter) {
        EXPECT_EQ(readHostFile(m_dir.path() / "f.txt"), c.contentAfter);
    } else {
        EXPECT_FALSE(fs::exists(m_dir.path() / "f.txt"));
    }
}

// Five creation modes, each with the file missing and present, give ten rows. In
// "CreateAlwaysExisting" the file starts as "old", the open succeeds, the last error is
// ERROR_ALREADY_EXISTS and the content left is "". The lambda turns the row's name into the test's
// name, so names have to be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Files, Dispositions,
    testing::Values(
        Disposition{"CreateNewMissing", false, CREATE_NEW, true, ERROR_SUCCESS, ""},
        Disposition{"CreateNewExisting", true, CREATE_NEW, false, ERROR_FILE_EXISTS, "old"},
        Disposition{"CreateAlwaysMissing", false, CREATE_ALWAYS, true, ERROR_SUCCESS, ""},
        Disposition{"CreateAlwaysExisting", true, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
        Disposition{"OpenExistingMissing", false, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND,
                    nullptr},
        Disposition{"OpenExistingExisting", true, OPEN_EXISTING, true, ERROR_SUCCESS, "old"},
        Disposition{"OpenAlwaysMissing", false, OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
        Disposition{"OpenAlwaysExisting", true, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
        Disposition{"TruncateMissing", false, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND,
                    nullptr},
        Disposition{"TruncateExisting", true, TRUNCATE_EXISTING, true, ERROR_SUCCESS, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MountedDisk, AMissingFolderIsAPathError) {
    UniqueHandle<> file(openFile(L"\\Removable Disk\\nowhere\\f.txt", GENERIC_WRITE, 0,
                                 CREATE_ALWAYS));
    EXPECT_FALSE(file);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesW(L"\\Removable Disk\\nowhere\\f.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // The contrast to the lines above: here the folder exists and just the last name is missing,
    // which gives the file error instead of the path error.
    EXPECT_EQ(GetFileAttributesW(L"\\Removable Disk\\f.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// A name that holds no file (a named pipe, whose opening would wait for a writer; a link to a
// device that never ends) is refused at once, for reading and for writing; a link to a file opens.
TEST_F(MountedDisk, OnlyRegularFilesOpen) {
    // Mode 0600 lets the owner read and write, so the refusal below comes from the kind of file
    // and not from its permissions.
    ASSERT_EQ(::mkfifo((m_dir.path() / "pipe.txt").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", m_dir.path() / "zero.txt");
    writeHostFile(m_dir.path() / "file.txt", "text");
    fs::create_symlink(m_dir.path() / "file.txt", m_dir.path() / "link.txt");
    for (const wchar_t* name : {L"\\Removable Disk\\pipe.txt", L"\\Removable Disk\\zero.txt"}) {
        // The braces give both values the one type the list needs.
        for (const DWORD access : {DWORD{GENERIC_READ}, DWORD{GENERIC_WRITE}}) {
            UniqueHandle<> file(openFile(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
            EXPECT_FALSE(file) << platform::kernel::toUtf8(name);
            EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        }
    }
    UniqueHandle<> link(openFile(L"\\Removable Disk\\link.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
    ASSERT_TRUE(link);
    char text[8] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(link.get(), text, sizeof text, &read, nullptr));
    EXPECT_EQ(std::string(text, read), "text");
}

TEST_F(MountedDisk, AppendingAfterTheEndKeepsWhatWasThere) {
    writeHostFile(m_dir.path() / "log.txt", "one\r\n");
    UniqueHandle<> file(openFile(L"\\Removable Disk\\log.txt", GENERIC_WRITE, 0, OPEN_ALWAYS));
    ASSERT_TRUE(file);
    // The open leaves the pointer at the start, so without this move the write would go over the
    // first line. Moving by 0 from the end returns the new position, 5 for "one\r\n".
    EXPECT_EQ(SetFilePointer(file.get(), 0, nullptr, FILE_END), 5u);
    EXPECT_TRUE(writeText(file.get(), "two\r\n"));
    EXPECT_TRUE(FlushFileBuffers(file.get()));
    // Starts at 1 so that the check below notices whether the call set the high half to 0; the low
    // half is 5 + 5 = 10.
    DWORD high = 1;
    EXPECT_EQ(GetFileSize(file.get(), &high), 10u);
    EXPECT_EQ(high, 0u);
    file.reset();
    EXPECT_EQ(readHostFile(m_dir.path() / "log.txt"), "one\r\ntwo\r\n");
}

TEST_F(MountedDisk, AFileHeldWithoutSharingCannotBeOpenedOrEmptied) {
    writeHostFile(m_dir.path() / "held.log", "kept");
    // A share mode of 0 admits no other open while this handle lives.
    UniqueHandle<> held(openFile(L"\\Removable Disk\\held.log", GENERIC_WRITE, 0, OPEN_ALWAYS));
    ASSERT_TRUE(held);
    // This open shares both reading and writing, so the refusal can only come from the holder's
    // share mode.
    UniqueHandle<> reader(openFile(L"\\Removable Disk\\held.log", GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    EXPECT_FALSE(reader);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // CREATE_ALWAYS empties a file it opens, so the sharing check has to come before the cut; the
    // content read below, with the holder still open, shows whether it did.
    UniqueHandle<> replacer(openFile(L"\\Removable Disk\\held.log", GENERIC_WRITE,
                                     FILE_SHARE_WRITE, CREATE_ALWAYS));
    EXPECT_FALSE(replacer);
    EXPECT_EQ(readHostFile(m_dir.path() / "held.log"), "kept");
    held.reset();
    // The same file opens once the holder is closed, so the hold ends with the handle.
    reader.reset(openFile(L"\\Removable Disk\\held.log", GENERIC_READ, FILE_SHARE_READ,
                          OPEN_EXISTING));
    EXPECT_TRUE(reader);
}

TEST_F(MountedDisk, DeleteRemovesOnlyClosedWritableFiles) {
    writeHostFile(m_dir.path() / "Log Files" / "a.txt", "a");
    // Shares reading and writing but not deleting, which is why the delete below is refused. The
    // two calls spell the name differently and still have to meet on one file.
    UniqueHandle<> open(openFile(L"\\Removable Disk\\Log Files\\A.TXT", GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    ASSERT_TRUE(open);
    EXPECT_FALSE(DeleteFileW(L"\\Removable Disk\\Log Files\\a.txt"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    open.reset();
    EXPECT_TRUE(DeleteFileW(L"\\Removable Disk\\Log Files\\a.txt"));
    EXPECT_FALSE(fs::exists(m_dir.path() / "Log Files" / "a.txt"));

    // The refusals differ by cause: a missing name, a missing folder, and a folder where a file is
    // expected each have their own error. The folder must still be there afterwards.
    EXPECT_FALSE(DeleteFileW(L"\\Removable Disk\\Log Files\\a.txt"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(DeleteFileW(L"\\Removable Disk\\Missing\\a.txt"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(DeleteFileW(L"\\Removable Disk\\Log Files"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(fs::is_directory(m_dir.path() / "Log Files"));
    EXPECT_FALSE(DeleteFileW(L"\\Removable Disk2\\a.txt"));
}

TEST_F(MountedDisk, SharedReadersMayOpenTogether) {
    writeHostFile(m_dir.path() / "r.bin", "x");
    // Share modes are checked both ways: the second open has to ask for no more than the first one
    // shares, and the first must hold no more than the second one shares. Both read and share
    // reading, so they fit.
    UniqueHandle<> a(openFile(L"\\Removable Disk\\r.bin", GENERIC_READ, FILE_SHARE_READ,
                              OPEN_EXISTING));
    UniqueHandle<> b(openFile(L"\\Removable Disk\\r.bin", GENERIC_READ, FILE_SHARE_READ,
                              OPEN_EXISTING));
    EXPECT_TRUE(a);
    EXPECT_TRUE(b);
    // A writer is refused while the readers share reading only.
    UniqueHandle<> writer(openFile(L"\\Removable Disk\\r.bin", GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    // The writer's own share mode would admit the readers; it is theirs that lacks
    // FILE_SHARE_WRITE.
    EXPECT_FALSE(writer);
}

TEST_F(MountedDisk, ReadOnlyAttributeRefusesWritersUntilCleared) {
    writeHostFile(m_dir.path() / "player.ini", "[PROFILE]\r\n");
    // Taking the write permission from owner, group and others on the host is what the layer
    // reports as the read-only attribute.
    fs::permissions(m_dir.path() / "player.ini", fs::perms::owner_write | fs::perms::group_write |
                                                     fs::perms::others_write,
                    fs::perm_options::remove);
    DWORD attributes = GetFileAttributesW(L"\\Removable Disk\\player.ini");
    EXPECT_EQ(attributes & FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY);
    UniqueHandle<> writer(openFile(L"\\Removable Disk\\player.ini", GENERIC_WRITE, 0,
                                   OPEN_EXISTING));
    EXPECT_FALSE(writer);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // Clears one bit of the attributes read above and passes the others back unchanged. The next
    // query has to show it gone, and the open that failed before has to succeed.
    EXPECT_TRUE(SetFileAttributesW(L"\\Removable Disk\\player.ini",
                                   attributes & ~FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesW(L"\\Removable Disk\\player.ini") & FILE_ATTRIBUTE_READONLY, 0u);
    writer.reset(openFile(L"\\Removable Disk\\player.ini", GENERIC_WRITE, 0, OPEN_EXISTING));
    EXPECT_TRUE(writer);
}

// A folder without its owner's write permission takes no new file, whoever asks; a file already
// there is still written.
TEST_F(MountedDisk, AFolderItsOwnerMayNotWriteTakesNoNewFile) {
    // Written while the folder still takes new files, so that the open further down finds it.
    writeHostFile(m_dir.path() / "ostrel.log", "first\r\n");
    // Read and search permission stay, so names can still be looked up; the missing write
    // permission is what bars new entries.
    fs::permissions(m_dir.path(), fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    for (const DWORD creation : {CREATE_NEW, CREATE_ALWAYS, OPEN_ALWAYS}) {
        UniqueHandle<> made(openFile(L"\\Removable Disk\\dump0.bin", GENERIC_WRITE, 0, creation));
        EXPECT_FALSE(made) << creation;
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << creation;
    }
    // OPEN_ALWAYS again, which was refused for a new name in the loop: with the file present
    // nothing has to be added to the folder.
    UniqueHandle<> log(openFile(L"\\Removable Disk\\ostrel.log", GENERIC_WRITE, 0, OPEN_ALWAYS));
    EXPECT_TRUE(log);
    // Gives the write permission back so that the folder's files can be removed again. The checks
    // since it was taken are EXPECTs, so a failing one still lets the test get here.
    fs::permissions(m_dir.path(), fs::perms::owner_all, fs::perm_options::add);
    EXPECT_FALSE(fs::exists(m_dir.path() / "dump0.bin"));
}

TEST_F(MountedDisk, AttributeDataGivesSizeAndLastWriteTime) {
    // 70000 is above 65535, so a size cut to 16 bits would show.
    writeHostFile(m_dir.path() / "image.sb", std::string(70000, 'x'));
    fs::create_directory(m_dir.path() / "sub");
    // 2013-03-05 00:00:00 UTC.
    fs::last_write_time(m_dir.path() / "image.sb",
                        fs::file_time_type::clock::from_sys(
                            std::chrono::sys_seconds(std::chrono::seconds(1362441600))));
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(L"\\Removable Disk\\image.sb", GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 70000u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // A FILETIME comes in two 32-bit halves. The high one is widened before the shift, because
    // shifting a 32-bit value by 32 is undefined.
    ULONGLONG ticks = (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                      data.ftLastWriteTime.dwLowDateTime;
    // A FILETIME counts steps of 100 nanoseconds from 1601, a Unix time seconds from 1970;
    // 11644473600 seconds lie between them. So 1362441600 becomes 13006915200 seconds, times
    // 10000000 steps a second: 130069152000000000.
    EXPECT_EQ(ticks, (1362441600ULL + 11644473600ULL) * 10000000ULL);
    ASSERT_TRUE(GetFileAttributesExW(L"\\Removable Disk\\sub", GetFileExInfoStandard, &data));
    // Compared whole, not by one bit: a plain folder carries this attribute alone, and its size is
    // given as 0.
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(data.nFileSizeLow, 0u);
}

// Runs a search to its end and returns the names in the order they came, folders marked with a
// trailing backslash. The optional error receives why the search ended: ERROR_NO_MORE_FILES after
// a full list, or the error of the first call when it found nothing.
std::vector<std::wstring> listNames(const std::wstring& pattern, DWORD* error = nullptr) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) {
        if (error) *error = GetLastError();
        return names;
    }
    // The first call already delivers a hit in data, so it is stored before the next one is asked
    // for.
    do {
        std::wstring name = data.cFileName;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            name += L"\\";
        }
        names.push_back(name);
    } while (FindNextFileW(search, &data));
    // Read before FindClose, which could replace it.
    if (error) *error = GetLastError();
    EXPECT_TRUE(FindClose(search));
    return names;
}

TEST_F(MountedDisk, FolderSearchListsMatchingNamesInOrder) {
    writeHostFile(m_dir.path() / "b.txt", "");
    writeHostFile(m_dir.path() / "A.TXT", "");
    writeHostFile(m_dir.path() / "c.bin", "");
    writeHostFile(m_dir.path() / "noext", "");
    fs::create_directory(m_dir.path() / "Logs");
    DWORD error = 0;
    // The dot entries come first, then files and folders mixed, ordered without regard to case: by
    // plain character codes "Logs" would stand before "b.txt". The files were made in another
    // order, so this does not come from creation.
    EXPECT_EQ(listNames(L"\\Removable Disk\\*.*", &error),
              (std::vector<std::wstring>{L".\\", L"..\\", L"A.TXT", L"b.txt", L"c.bin", L"Logs\\",
                                         L"noext"}));
    EXPECT_EQ(error, ERROR_NO_MORE_FILES);
    EXPECT_EQ(listNames(L"\\Removable Disk\\*.txt"),
              (std::vector<std::wstring>{L"A.TXT", L"b.txt"}));
    // The folder exists but nothing in it matches, which is a file error; the missing folder at
    // the end of the test gives a path error.
    listNames(L"\\Removable Disk\\*.xml", &error);
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
    fs::create_directory(m_dir.path() / "empty");
    // A folder without content still answers with its two dot entries, so this search succeeds
    // instead of reporting that nothing was found.
    EXPECT_EQ(listNames(L"\\Removable Disk\\empty\\*.*"),
              (std::vector<std::wstring>{L".\\", L"..\\"}));
    listNames(L"\\Removable Disk\\missing\\*.*", &error);
    EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);
}

// Every name a folder holds is listed, also one held by a link: a link has what it leads to,
// and one that leads nowhere is a link alone. None of them is a name a new file can take, and
// creating a new file follows no link and replaces nothing.
TEST_F(MountedDisk, ANameHeldByALinkIsListedAndNeverTakenByANewFile) {
    writeHostFile(m_dir.path() / "M_01.txt", "kept");
    fs::create_symlink(m_dir.path() / "M_01.txt", m_dir.path() / "M_02.txt");
    // Leads into a folder that does not exist, so the link has no file or folder behind it.
    fs::create_symlink(m_dir.path() / "nowhere" / "log.txt", m_dir.path() / "M_03.txt");
    fs::create_directory(m_dir.path() / "M_04.txt");
    EXPECT_EQ(listNames(L"\\Removable Disk\\M_*.txt"),
              (std::vector<std::wstring>{L"M_01.txt", L"M_02.txt", L"M_03.txt", L"M_04.txt\\"}));
    WIN32_FIND_DATAW data{};
    UniqueHandle<> search(FindFirstFileW(L"\\Removable Disk\\M_03.txt", &data));
    ASSERT_TRUE(search);
    // The whole value is compared: with nothing behind the link there is no other attribute and no
    // size to report.
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(data.nFileSizeLow, 0u);
    // The four names are held by a file, a link to it, a link to nothing and a folder. CREATE_NEW
    // gives the same answer for each, so a caller looking for an unused name can simply go on to
    // the next.
    for (const wchar_t* name : {L"M_01.txt", L"M_02.txt", L"M_03.txt", L"M_04.txt"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        UniqueHandle<> file(
            openFile(std::wstring(L"\\Removable Disk\\") + name, GENERIC_WRITE, 0, CREATE_NEW));
        EXPECT_FALSE(file);
        EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    }
    // Looks for traces of a create that went through a link: changed content behind "M_02.txt", a
    // replaced link, or a folder made for the broken one.
    EXPECT_EQ(readHostFile(m_dir.path() / "M_01.txt"), "kept");
    EXPECT_TRUE(fs::is_symlink(m_dir.path() / "M_03.txt"));
    EXPECT_FALSE(fs::exists(m_dir.path() / "nowhere"));
}

// The folder of a search is found whatever its case; the last component is a pattern when it has
// wildcards and a name (found whatever its case) when it has none.
TEST_F(MountedDisk, FolderSearchFindsItsFolderAndNamesIgnoringCase) {
    fs::create_directories(m_dir.path() / "Log Files" / "Sub");
    writeHostFile(m_dir.path() / "Log Files" / "M01_01.txt", "");
    writeHostFile(m_dir.path() / "Log Files" / "m01_02.TXT", "");
    writeHostFile(m_dir.path() / "Log Files" / "M01_10.txt", "");
    writeHostFile(m_dir.path() / "Log Files" / "Sub" / "M01_03.txt", "");
    // The expected names are spelled as on the disk, whatever the pattern's case. For "M01_0?.txt"
    // the "?" takes the 1 and the 2, while "M01_10.txt" already fails on its "1" against the "0".
    // The last row stays empty although "Sub" holds such a file: a star in a folder's place is not
    // expanded.
    const struct {
        const wchar_t* pattern;
        std::vector<std::wstring> names;
    } cases[] = {
        {L"\\removable disk\\LOG FILES\\m01_*.txt", {L"M01_01.txt", L"m01_02.TXT", L"M01_10.txt"}},
        {L"\\Removable Disk\\Log Files\\M01_0?.txt", {L"M01_01.txt", L"m01_02.TXT"}},
        {L"\\Removable Disk\\log files\\m01_02.txt", {L"m01_02.TXT"}},
        {L"\\Removable Disk\\Log Files\\sub\\*", {L".\\", L"..\\", L"M01_03.txt"}},
        {L"\\Removable Disk\\Log Files\\*\\M01_03.txt", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.pattern)));
        EXPECT_EQ(listNames(c.pattern), c.names);
    }
}

TEST_F(MountedDisk, ImposedFreeSpaceAndWriteFailures) {
    // The figures are the available, total and free bytes. All three differ, so a mix-up between
    // them would show.
    setFreeSpace(L"\\Removable Disk", DiskSpace{1000, 5000, 2000});
    ULARGE_INTEGER available{}, total{}, free{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(L"\\Removable Disk", &available, &total, &free));
    EXPECT_EQ(available.QuadPart, 1000u);
    EXPECT_EQ(total.QuadPart, 5000u);
    EXPECT_EQ(free.QuadPart, 2000u);
    // Lifts the imposed figures. The check after it counts on the disk behind the folder being
    // larger than 5000 bytes.
    setFreeSpace(L"\\Removable Disk", std::nullopt);
    ASSERT_TRUE(GetDiskFreeSpaceExW(L"\\Removable Disk", &available, &total, &free));
    EXPECT_GT(total.QuadPart, 5000u);

    UniqueHandle<> file(openFile(L"\\Removable Disk\\full.txt", GENERIC_WRITE, 0, CREATE_ALWAYS));
    ASSERT_TRUE(file);
    // Set after the file was opened, and under another spelling of the mount: the condition
    // applies to open handles, and the mount is found ignoring case. Without a count it lasts
    // until it is lifted, so the second write fails as well.
    setWriteFailure(L"\\removable disk", ERROR_DISK_FULL);
    EXPECT_FALSE(writeText(file.get(), "lost"));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_FALSE(writeText(file.get(), "lost too"));
    setWriteFailure(L"\\Removable Disk", ERROR_SUCCESS);
    EXPECT_TRUE(writeText(file.get(), "kept"));
    setWriteFailure(L"\\Removable Disk", ERROR_WRITE_FAULT, 1);  // the next write only
    EXPECT_FALSE(writeText(file.get(), "lost"));
    EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
    EXPECT_TRUE(writeText(file.get(), ", again"));
    file.reset();
    // The failed writes left no bytes and did not move the file pointer, so the two successful
    // ones stand side by side without a gap.
    EXPECT_EQ(readHostFile(m_dir.path() / "full.txt"), "kept, again");
}

// A disk that fills up: the write that reaches the end of the room puts down what fits and fails,
// later growth fails at once, while bytes the file already holds can still be written over.
TEST_F(MountedDisk, ADiskThatFillsUpTakesWhatFitsThenRefusesToGrow) {
    UniqueHandle<> file(openFile(L"\\Removable Disk\\fills.txt", GENERIC_WRITE, 0, CREATE_ALWAYS));
    ASSERT_TRUE(file);
    setWriteRoom(L"\\removable disk", 10);
    DWORD written = 0;
    // 13 bytes meet room for 10: the call fails, yet reports the 10 it put down, so a caller
    // cannot take a failure to mean that nothing was written.
    EXPECT_FALSE(WriteFile(file.get(), "0123456789abc", 13, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(written, 10u);
    // The pointer stands at the end, at 10, so even one byte would make the file grow.
    EXPECT_FALSE(WriteFile(file.get(), "x", 1, &written, nullptr));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(SetFilePointer(file.get(), 2, nullptr, FILE_BEGIN), 2u);
    EXPECT_TRUE(writeText(file.get(), "AB")) << "writing over the file's own bytes needs no room";
    setWriteRoom(L"\\Removable Disk", std::nullopt);
    EXPECT_TRUE(writeText(file.get(), "CD"));
    file.reset();
    // "AB" went over bytes 2 and 3, and "CD" over 4 and 5, from where the pointer was left; the
    // other bytes are those of the first write.
    EXPECT_EQ(readHostFile(m_dir.path() / "fills.txt"), "01ABCD6789");
}

TEST_F(MountedDisk, EndOfFileCutsAtTheFilePointer) {
    UniqueHandle<> file(openFile(L"\\Removable Disk\\cut.txt", GENERIC_WRITE, 0, CREATE_ALWAYS));
    ASSERT_TRUE(file);
    ASSERT_TRUE(writeText(file.get(), "whole line\r\nhalf a li"));
    // The text is 12 bytes of whole line with its line end, plus 9 of the half line. Going back 9
    // from 21 lands on 12, where the cut is made and the next line then starts.
    EXPECT_EQ(SetFilePointer(file.get(), -9, nullptr, FILE_CURRENT), 12u);
    EXPECT_TRUE(SetEndOfFile(file.get()));
    EXPECT_EQ(GetFileSize(file.get(), nullptr), 12u);
    EXPECT_TRUE(writeText(file.get(), "next\r\n"));
    file.reset();
    EXPECT_EQ(readHostFile(m_dir.path() / "cut.txt"), "whole line\r\nnext\r\n");

    // The writer was closed first, since it shared nothing. Cutting a file needs write access,
    // which this handle lacks.
    UniqueHandle<> reader(openFile(L"\\Removable Disk\\cut.txt", GENERIC_READ, 0, OPEN_EXISTING));
    EXPECT_FALSE(SetEndOfFile(reader.get()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// A removable disk whose folder can be taken away, as a card is pulled out of its slot.
class CardSlot : public testing::Test {
protected:
    // Members are built before this body runs, so the mount is made while its folder is still
    // missing, and the folder follows here.
    CardSlot() { fs::create_directories(card()); }
    // One level below the temporary folder, so that a test can delete or rename the card while its
    // parent stays.
    fs::path card() const { return m_dir.path() / "card"; }

    testsupport::TempDir m_dir;
    MountScope m_disk{L"\\Removable Disk", m_dir.path() / "card"};
};

TEST_F(CardSlot, ADeletedFolderIsACardPulledOutThatNothingPutsBack) {
    fs::remove_all(card());
    // The parent folder is still there, so a plain create on the host would succeed and put an
    // empty card in the slot; the layer has to refuse instead.
    EXPECT_FALSE(CreateDirectoryW(L"\\Removable Disk", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(CreateDirectoryW(L"\\Removable Disk\\Log Files", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(fs::exists(card()));
    ULARGE_INTEGER available{};
    EXPECT_FALSE(GetDiskFreeSpaceExW(L"\\Removable Disk", &available, nullptr, nullptr));
    UniqueHandle<> file(openFile(L"\\Removable Disk\\x.txt", GENERIC_WRITE, 0, CREATE_ALWAYS));
    EXPECT_FALSE(file);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    // A card put back in the slot.
    fs::create_directory(card());
    // The mount was not renewed: the folder's return is enough for the root to answer as present
    // again.
    EXPECT_FALSE(CreateDirectoryW(L"\\Removable Disk", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(CreateDirectoryW(L"\\Removable Disk\\Log Files", nullptr));
}

// How a card leaves its slot: its folder is deleted, or another folder takes its place (what a
// lazy unmount leaves at the mount point).
struct CardPull {
    const char* name;
    // A plain function pointer, so the lambdas in the table below can capture nothing; they get
    // the card's folder as argument.
    void (*pull)(const fs::path& card);

    friend void PrintTo(const CardPull& c, std::ostream* out) { *out << c.name; }
};

// Turns ".../card" into ".../card-pulled", a neighbour in the same temporary folder, so the rename
// stays on one disk.
fs::path pulledAside(const fs::path& card) { return card.string() + "-pulled"; }

const CardPull cardPulls[] = {
    {"FolderDeleted", [](const fs::path& card) { fs::remove_all(card); }},
    {"FolderReplaced",
     [](const fs::path& card) {
         // The renamed folder takes the open file along, while a new, empty one appears under the
         // mounted path. A check that merely asks whether the path exists would not notice this
         // pull.
         fs::rename(card, pulledAside(card));
         fs::create_directory(card);
     }},
};

// Runs each test once for each way of pulling, with a fresh card every time.
class PulledCard : public CardSlot, public testing::WithParamInterface<CardPull> {};

// The descriptor of a file on a pulled card would go on taking bytes that reach no card: every
// read, write, flush and cut fails as on a card that left its slot; what was written before stays.
TEST_P(PulledCard, AnOpenFileOnItFailsAsOnACardThatLeftItsSlot) {
    UniqueHandle<> file(openFile(L"\\Removable Disk\\log.txt", GENERIC_READ | GENERIC_WRITE, 0,
                                 CREATE_ALWAYS));
    ASSERT_TRUE(file);
    // Written and flushed while the card is in its slot, so these bytes have to survive what
    // follows.
    ASSERT_TRUE(writeText(file.get(), "before\r\n"));
    ASSERT_TRUE(FlushFileBuffers(file.get()));
    GetParam().pull(card());

    EXPECT_FALSE(writeText(file.get(), "after\r\n"));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_FALSE(FlushFileBuffers(file.get()));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_FALSE(SetEndOfFile(file.get()));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    // Moving the pointer still works, as it touches no bytes on the card. It goes back to the
    // start because a read at the end of the file could succeed with 0 bytes and hide the failure
    // wanted here.
    ASSERT_EQ(SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN), 0u);
    char buffer[16];
    DWORD read = 0;
    EXPECT_FALSE(ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    file.reset();
    // Only the replaced folder leaves a file to look at; after a deletion there is none. Its
    // content shows that the refused write and cut changed nothing.
    if (fs::exists(pulledAside(card()))) {
        EXPECT_EQ(readHostFile(pulledAside(card()) / "log.txt"), "before\r\n");
    }
}

// Takes its cases from the table, so a further way of pulling needs just a row there, with a name
// of its own fit for a test name.
INSTANTIATE_TEST_SUITE_P(Ways, PulledCard, testing::ValuesIn(cardPulls),
                         [](const testing::TestParamInfo<CardPull>& info) {
                             return std::string(info.param.name);
                         });

// Only something outside the program can delete an open file (the program's own delete refuses
// it); the file then has no name on the disk, and bytes written to it could never be read.
TEST_F(CardSlot, AnOpenFileDeletedFromTheDiskTakesNoMoreBytes) {
    UniqueHandle<> file(openFile(L"\\Removable Disk\\log.txt", GENERIC_WRITE, 0, CREATE_ALWAYS));
    ASSERT_TRUE(file);
    ASSERT_TRUE(writeText(file.get(), "before"));
    // Goes straight to the host, past the layer's sharing rules.
    fs::remove(card() / "log.txt");
    EXPECT_FALSE(writeText(file.get(), "after"));
    // The card's folder is still in place, so the error speaks of the file and not of a device
    // that left.
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(ProgramFolder, TestsPointItAtAFolderOfTheirOwn) {
    testsupport::TempDir dir;
    writeHostFile(dir.path() / "Profiles" / "Sim" / "player.ini", "[PROFILE]");
    ProgramFolderScope scope(dir.path());
    std::wstring folder = programFolder();
    EXPECT_EQ(folder, platform::kernel::fromUtf8(dir.path().string()));
    wchar_t path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // Makes sure that a file name follows the folder and its slash, not the folder alone.
    ASSERT_GT(length, folder.size() + 1);
    EXPECT_EQ(std::wstring(path).substr(0, folder.size() + 1), folder + L"/");
    // The tool appends its folders with backslashes; names below the program folder ignore case.
    EXPECT_EQ(GetFileAttributesW((folder + L"/PROFILES\\sim\\Player.INI").c_str()) &
                  FILE_ATTRIBUTE_DIRECTORY,
              0u);
    wchar_t tiny[4] = {};
    // The buffer holds 4 characters, one of them the closing zero: the call fills it, returns its
    // full size and reports the cut through the last error, leaving 3 characters of path.
    EXPECT_EQ(GetModuleFileNameW(nullptr, tiny, 4), 4u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::wstring(tiny).size(), 3u);
}

TEST(ProgramFolder, CanCarryADeviceName) {
    testsupport::TempDir dir;
    writeHostFile(dir.path() / "gui.json", "{}");
    ProgramFolderScope scope(dir.path(), L"\\Program Files\\Veltrix");
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    // Searching backwards from position 0 can match at the start alone, so this asks whether the
    // path begins with the device name and not with the host folder.
    EXPECT_EQ(std::wstring(path).rfind(L"\\Program Files\\Veltrix\\", 0), 0u);
    std::vector<BYTE> data;
    EXPECT_EQ(readWholeFile(L"\\program files\\veltrix\\GUI.JSON", data), ERROR_SUCCESS);
    EXPECT_EQ(data.size(), 2u);
}

// The size asked for includes the closing zero, the length returned on success does not. For a
// folder "/tmp" the calls give 5, then 4 with room for 5, and 5 again when there is room for just
// 4.
TEST(CurrentDirectory, ReportsTheSizeItNeeds) {
    DWORD needed = GetCurrentDirectoryW(0, nullptr);
    ASSERT_GT(needed, 1u);
    std::vector<wchar_t> buffer(needed);
    EXPECT_EQ(GetCurrentDirectoryW(needed, buffer.data()), needed - 1);
    EXPECT_EQ(GetCurrentDirectoryW(needed - 1, buffer.data()), needed);
}

TEST(ReadWholeFile, ReportsTheOpenError) {
    // Starts with two bytes so that the last check shows a failed read empties the buffer and
    // leaves no old content to be taken for the file's.
    std::vector<BYTE> data{1, 2};
    EXPECT_EQ(readWholeFile(L"/nonexistent-folder-xyz/none.bin", data), ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(data.empty());
}

struct WildcardCase {
    const wchar_t* pattern;
    const wchar_t* name;
    bool matches;
};

TEST(Wildcard, MatchesAsTheFolderSearchDoes) {
    // The pattern has to cover the whole name: "*.txt" fails on "log.txt.bak" for the rest behind
    // it, "AMA*.bin" on "xama1.bin" for the letter before it. "*a*b" needs the fall-back to the
    // last star, and "*." refuses "." because that name is itself a dot.
    const WildcardCase cases[] = {
        {L"*.*", L"noext", true},        {L"*.*", L"a.b.c", true},
        {L"*.txt", L"LOG.TXT", true},    {L"*.txt", L"log.txt.bak", false},
        {L"AMA*.bin", L"ama123.BIN", true}, {L"AMA*.bin", L"xama1.bin", false},
        {L"a?c", L"abc", true},          {L"a?c", L"ac", false},
        {L"*", L"", true},               {L"*a*b", L"xxaxxb", true},
        {L"*a*b", L"xxaxxbc", false},    {L"ucl.xml", L"UCL.XML", true},
        {L"*.", L"SimUpdate", true},     {L"*.", L"Old.Profile", false},
        {L"*.", L".", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matchesWildcard(c.pattern, c.name), c.matches)
            << platform::kernel::toUtf8(c.pattern) << " " << platform::kernel::toUtf8(c.name);
    }
}

}  // namespace
