/*
 * Checks where logs are stored and how their files are named, listed and matched to a disk. A
 * MountScope maps a removable disk path of the device to a temporary host folder for as long as
 * the scope lives, so the tests insert disks by declaring scopes. They then call the LogFiles
 * functions with device paths and compare the outcome with the host folder through
 * std::filesystem.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "meter/log/LogFiles.h"
#include "platform/files/FileSystem.h"
#include "testsupport/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::files;

// Makes the parent folders first, because an ofstream does not create them and would fail without
// a word.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// Both folders exist for every test, but neither counts as a disk until a test mounts it.
class LogFilesTest : public testing::Test {
protected:
    testsupport::TempDir m_first;
    testsupport::TempDir m_second;
};

// Nothing is mounted here, so each function has to answer with its empty value: no folder, 0
// bytes, no names.
TEST_F(LogFilesTest, WithoutADiskThereIsNoFolderAndNothingIsCreated) {
    EXPECT_FALSE(LogFiles::logFolder());
    EXPECT_EQ(LogFiles::checkLogDisk(), 0u);
    EXPECT_TRUE(LogFiles::listLogFiles(L"\\Removable Disk\\Log Files").empty());
    EXPECT_TRUE(fs::is_empty(m_first.path()));
}

TEST_F(LogFilesTest, TheFirstDiskIsPreferred) {
    // The second disk is mounted alone at first, which proves it serves as the fallback. Once the
    // first is mounted too, the answer must change on the next call, so the choice may not be
    // remembered from the earlier one.
    MountScope second(L"\\Removable Disk2", m_second.path());
    EXPECT_EQ(LogFiles::logFolder(), L"\\Removable Disk2\\Log Files");
    // Asking for the folder also creates it on the chosen disk.
    EXPECT_TRUE(fs::is_directory(m_second.path() / "Log Files"));
    MountScope first(L"\\Removable Disk", m_first.path());
    EXPECT_EQ(LogFiles::logFolder(), L"\\Removable Disk\\Log Files");
    EXPECT_TRUE(fs::is_directory(m_first.path() / "Log Files"));
}

TEST_F(LogFilesTest, FreeSpaceOfThePresentDisk) {
    MountScope second(L"\\Removable Disk2", m_second.path());
    // The three figures differ where it matters: 123456789 is free and 999999999 is not, so
    // reporting the wrong field would fail.
    setFreeSpace(L"\\Removable Disk2", DiskSpace{123456789, 999999999, 123456789});
    EXPECT_EQ(LogFiles::checkLogDisk(), 123456789u);
    // The figure is set by path and not by the MountScope, so the test withdraws it itself.
    setFreeSpace(L"\\Removable Disk2", std::nullopt);
}

// The disk the logs go to is the one whose log folder can be had; its free space is the one told,
// whatever the other disk has.
TEST_F(LogFilesTest, TheLogDiskIsTheOneThatHoldsTheLogFolderAndItsSpaceIsTold) {
    MountScope first(L"\\Removable Disk", m_first.path());
    MountScope second(L"\\Removable Disk2", m_second.path());
    setFreeSpace(L"\\Removable Disk", DiskSpace{111111111, 999999999, 111111111});
    setFreeSpace(L"\\Removable Disk2", DiskSpace{222222222, 999999999, 222222222});
    EXPECT_EQ(LogFiles::logDisk(), L"\\Removable Disk");
    EXPECT_EQ(LogFiles::checkLogDisk(), 111111111u);

    // The calls above created this folder. It is still empty, which fs::remove needs, since it
    // does not delete a folder with content. A plain file then takes the name, so the first disk
    // stays mounted but can no longer give a log folder.
    fs::remove(m_first.path() / "Log Files");
    touch(m_first.path() / "Log Files");
    EXPECT_EQ(LogFiles::logDisk(), L"\\Removable Disk2");
    EXPECT_EQ(LogFiles::logFolder(), L"\\Removable Disk2\\Log Files");
    EXPECT_EQ(LogFiles::checkLogDisk(), 222222222u);

    // The mount remains while its host folder is gone, and the first disk is still blocked by the
    // file, so neither disk can take logs.
    fs::remove_all(m_second.path());  // the second card pulled out
    EXPECT_FALSE(LogFiles::logDisk());
    EXPECT_EQ(LogFiles::checkLogDisk(), 0u) << "no disk takes logs";
    setFreeSpace(L"\\Removable Disk", std::nullopt);
    setFreeSpace(L"\\Removable Disk2", std::nullopt);
}

// The disk comes back spelled as in the path, though the comparison ignores case. A path that is
// only the disk, with nothing after it, gives an empty result, and so does a disk name with
// another ending such as Disk3.
TEST(LogFilesDiskOf, TheRemovableDiskAPathLiesOn) {
    const struct {
        const wchar_t* path;
        const wchar_t* disk;
    } cases[] = {
        {L"\\Removable Disk\\Log Files\\AB12_01.txt", L"\\Removable Disk"},
        {L"\\Removable Disk2\\Log Files\\AB12_01.txt", L"\\Removable Disk2"},
        {L"\\removable disk2\\log files\\a.txt", L"\\removable disk2"},
        {L"\\Removable Disk3\\Log Files\\a.txt", L""},
        {L"\\Removable Disk", L""},
        {L"\\windows\\AMA123.bin", L""},
        {L"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LogFiles::diskOf(c.path), c.disk);
    }
}

TEST_F(LogFilesTest, NextNames) {
    MountScope disk(L"\\Removable Disk", m_first.path());
    const fs::path folder = m_first.path() / "Log Files";
    const std::wstring logFolder = L"\\Removable Disk\\Log Files";
    struct Case {
        const char* what;
        std::vector<std::string> present;
        const wchar_t* next;
    };
    // Numbers below 10 get a leading zero, as in AB12_01.txt to AB12_99.txt; with all of them
    // taken the next name grows to three digits, AB12_100.txt.
    std::vector<std::string> upTo99;
    for (int n = 1; n <= 99; ++n) upTo99.push_back("AB12_" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".txt");
    const Case cases[] = {
        {"an empty folder", {}, L"AB12_01.txt"},
        {"after two", {"AB12_01.txt", "AB12_02.txt"}, L"AB12_03.txt"},
        {"a gap first", {"AB12_02.txt"}, L"AB12_01.txt"},
        {"names compare ignoring case", {"ab12_01.TXT"}, L"AB12_02.txt"},
        {"other serials do not count", {"XY12_01.txt"}, L"AB12_01.txt"},
        {"past 99", upTo99, L"AB12_100.txt"},
        {"a folder of that name counts", {"AB12_01.txt/"}, L"AB12_02.txt"},
        {"other numberings are other names", {"AB12_1.txt", "AB12_001.txt", "AB12_01.txt.bak"}, L"AB12_01.txt"},
        {"a longer base is another name", {"AB12_X_01.txt", "AB123_01.txt"}, L"AB12_01.txt"},
        {"the first gap among many", {"AB12_01.txt", "ab12_02.txt", "AB12_04.txt", "AB12_03.TXT", "AB12_06.txt"}, L"AB12_05.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is rebuilt for each row, otherwise files of an earlier row would occupy
        // numbers in the next.
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const auto& name : c.present) {
            // A trailing slash in the table marks an entry to be made as a folder; the slash is
            // cut off before it is created.
            if (name.back() == '/') {
                fs::create_directories(folder / name.substr(0, name.size() - 1));
            } else {
                touch(folder / name);
            }
        }
        EXPECT_EQ(LogFiles::makeLogFileName(logFolder, L"AB12"), logFolder + L"\\" + c.next);
    }
}

// Each path separator, each of the characters : * ? " < > | and each control character in the
// table becomes one underscore, so the length is kept. Dots, blanks and hyphens pass: "../a/b"
// turns into ".._a_b", which can no longer lead out of the folder.
TEST_F(LogFilesTest, BaseNamesStayInTheFolder) {
    struct Case {
        const wchar_t* serial;
        const wchar_t* base;
    };
    const Case cases[] = {
        {L"AB12", L"AB12"},
        {L"12.34-5 x", L"12.34-5 x"},
        {L"..\\..\\windows\\x", L".._.._windows_x"},
        {L"../a/b", L".._a_b"},
        {L"a:b*c?d\"e<f>g|h", L"a_b_c_d_e_f_g_h"},
        {L"tab\there\x7F", L"tab_here_"},
        {L"..", L".."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LogFiles::safeBaseName(c.serial), c.base) << c.serial;
    }
    // ".." alone is only a name: the file stays in the log folder.
    MountScope disk(L"\\Removable Disk", m_first.path());
    fs::create_directories(m_first.path() / "Log Files");
    EXPECT_EQ(LogFiles::makeLogFileName(L"\\Removable Disk\\Log Files", LogFiles::safeBaseName(L"..")),
              L"\\Removable Disk\\Log Files\\.._01.txt");
}

TEST_F(LogFilesTest, ListsTextFilesButNotFolders) {
    MountScope disk(L"\\Removable Disk", m_first.path());
    const fs::path folder = m_first.path() / "Log Files";
    // B is made before A, while the expected list has A first: the names come back sorted and not
    // in order of creation.
    touch(folder / "B_01.txt");
    touch(folder / "A_01.txt");
    touch(folder / "notes.csv");
    fs::create_directories(folder / "old.txt");
    // The link has a .txt name but no target, so there is no file to list.
    fs::create_symlink(m_first.path() / "nowhere.txt", folder / "C_01.txt");
    EXPECT_EQ(LogFiles::listLogFiles(L"\\Removable Disk\\Log Files"),
              (std::vector<std::wstring>{L"A_01.txt", L"B_01.txt"}));
}

// A name held by anything is taken: a file, a folder, a link, also one that leads nowhere.
TEST_F(LogFilesTest, ALinkThatLeadsNowhereHoldsItsName) {
    MountScope disk(L"\\Removable Disk", m_first.path());
    const fs::path folder = m_first.path() / "Log Files";
    touch(folder / "AB12_01.txt");
    fs::create_directories(folder / "AB12_02.txt");
    // Numbers 01, 02 and 03 are held by a file, a folder and a dead link, which leaves 04. A check
    // that follows links, as fs::exists does, would take 03 for free.
    fs::create_symlink(m_first.path() / "nowhere" / "x.txt", folder / "AB12_03.txt");
    EXPECT_EQ(LogFiles::makeLogFileName(L"\\Removable Disk\\Log Files", L"AB12"),
              L"\\Removable Disk\\Log Files\\AB12_04.txt");
}

// A file, or a link to nothing, where the log folder should be: the disk holds no log folder, and
// nothing is made or replaced.
TEST_F(LogFilesTest, ANameInThePlaceOfTheFolderIsNoLogFolder) {
    MountScope disk(L"\\Removable Disk", m_first.path());
    touch(m_first.path() / "Log Files");
    EXPECT_FALSE(LogFiles::logFolder());
    fs::remove(m_first.path() / "Log Files");
    fs::create_symlink(m_first.path() / "nowhere", m_first.path() / "Log Files");
    EXPECT_FALSE(LogFiles::logFolder());
    // Creating the folder through the link would have made its target, so the target must still be
    // absent.
    EXPECT_FALSE(fs::exists(m_first.path() / "nowhere"));
}

}  // namespace
