// Log runs of the real program cut short: killed (SIGKILL, as a power loss stops the instrument),
// the readings up to the moment before are in the file, in whole lines; its disk pulled out, the
// run ends by itself and says so. The program runs headless
// with keys on its standard input; each key waits for the screen it is meant for, seen in
// snapshots (SIGUSR2) or on the disk, never after a fixed pause.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/regex.hpp>

#include "platform/gdi/PngFile.h"
#include "tests/HeadlessMeter.h"
#include "tests/MeterScreenText.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/MachineLimits.h"
#include "testsupport/Mounts.h"
#include "testsupport/TempDir.h"

namespace {

using platform::gdi::PngImage;
using programtest::golden;
using programtest::HeadlessMeter;
namespace fs = std::filesystem;

constexpr auto patience = std::chrono::seconds(60);

// The rows of soft-key captions along the bottom of the screen.
std::vector<std::uint32_t> softKeys(const PngImage& image) {
    return {image.pixels.end() - 18 * image.width, image.pixels.end()};
}

// Polls `done` until it holds; false after `patience`.
bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string fileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines after the column title line, each with its CR LF.
std::vector<std::string> rowsOf(const std::string& text) {
    std::vector<std::string> rows;
    const std::size_t title = text.find("    Timestamp    \t");
    if (title == std::string::npos)
        return rows;
    for (std::size_t at = text.find('\n', title) + 1; at < text.size();) {
        const std::size_t feed = text.find('\n', at);
        const std::size_t end = feed == std::string::npos ? text.size() : feed + 1;
        rows.push_back(text.substr(at, end - at));
        at = end;
    }
    return rows;
}

// From the start through the calibration-due screen and the main menu to the log settings, and
// Start there: the log display runs a log with the stored settings (the defaults: one minute,
// every reading).
bool startLog(HeadlessMeter& meter) {
    if (!meter.toMainMenu())
        return false;
    const PngImage mainMenu = golden("main-menu.png");
    meter.keys("Down\nDown\nDown\nDown\nDown\nDown\nEnter\n");
    const auto settings = meter.waitForScreen(
        [&](const PngImage& shown) { return softKeys(shown) != softKeys(mainMenu); });
    if (!settings || softKeys(*settings) == softKeys(mainMenu))
        return false;
    meter.keys("SoftKey1\n");
    return true;
}

TEST(LogSurvivalProgram, AKilledRunLeavesItsReadingsInWholeLines) {
    testsupport::TempDir dir;
    HeadlessMeter meter(dir.path() / "run");
    ASSERT_TRUE(startLog(meter)) << meter.process().output();
    const fs::path file = dir.path() / "run" / "Removable Disk" / "Log Files" / "123456_01.txt";
    // Two seconds of readings at the head's twenty a second, on the disk while the run goes on.
    constexpr std::size_t rowsWanted = 40;
    ASSERT_TRUE(eventually([&] { return rowsOf(fileText(file)).size() >= rowsWanted; }))
        << "the readings never reached the file:\n"
        << fileText(file) << meter.process().output();
    meter.process().signal(SIGKILL);
    EXPECT_EQ(meter.process().wait(), 128 + SIGKILL);

    const std::string text = fileText(file);
    const std::vector<std::string> rows = rowsOf(text);
    EXPECT_GE(rows.size(), rowsWanted);
    static const boost::regex wholeRow(
        "^ {0,16}\\d+\\.\\d{6}\\t \\d\\.\\d{3}e[-+]\\d\\d \\t\\r\\n$");
    for (const std::string& row : rows) {
        EXPECT_TRUE(boost::regex_match(row, wholeRow)) << "[" << row << "]";
    }
    EXPECT_NE(text.find(";Total:0                   \r\n"), std::string::npos)
        << "a killed run never writes its statistics";
}

// The top of the "Log finished" box: its title and the line under it that says why a run ended
// (the counts below it differ from run to run).
std::vector<std::uint32_t> boxTop(const PngImage& image) {
    std::vector<std::uint32_t> top;
    for (int y = 12; y < 54; ++y) {
        const auto row = image.pixels.begin() + y * image.width;
        top.insert(top.end(), row + 12, row + image.width - 12);
    }
    return top;
}

// The run folder's removable disk taken away during a run, as a card pulled out of its slot: the
// run ends by itself with the box of a missing disk (as the screen tests draw it), not of a full
// one, and nothing makes the disk again.
TEST(LogSurvivalProgram, APulledOutDiskEndsTheRunWithTheMissingDiskText) {
    testsupport::TempDir dir;
    HeadlessMeter meter(dir.path() / "run");
    ASSERT_TRUE(startLog(meter)) << meter.process().output();
    const fs::path disk = dir.path() / "run" / "Removable Disk";
    const fs::path file = disk / "Log Files" / "123456_01.txt";
    ASSERT_TRUE(eventually([&] { return rowsOf(fileText(file)).size() >= 20; }))
        << "the readings never reached the file:\n"
        << fileText(file) << meter.process().output();
    fs::remove_all(disk);

    const auto drawn =
        platform::gdi::loadPng(std::string(VELTRIX_SCREEN_GOLDEN_DIR) + "/LogFinishedDiskGone.png");
    ASSERT_TRUE(drawn);
    const auto shown = meter.waitForScreen(
        [&](const PngImage& image) { return boxTop(image) == boxTop(*drawn); });
    ASSERT_TRUE(shown);
    EXPECT_TRUE(boxTop(*shown) == boxTop(*drawn)) << "no missing-disk box";
    EXPECT_FALSE(fs::exists(disk)) << "the meter made the pulled disk again";
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

// Start on a card without a byte free says that no log was made, as a card out of any other room
// does, and leaves no file behind.
TEST(LogSurvivalProgram, StartOnAFullCardSaysNoLogWasMade) {
    testsupport::TempDir dir;
    const fs::path disk = dir.path() / "run" / "Removable Disk";
    const testsupport::FullFileSystem card(disk);
    const fs::path folder = disk / "Log Files";
    NEED_OF_THE_MACHINE(card.mounted(), "this process may not mount a file system");
    HeadlessMeter meter(dir.path() / "run");
    ASSERT_TRUE(startLog(meter)) << meter.process().output();
    EXPECT_TRUE(programtest::waitForText(meter, L"Disk full: no log was made"))
        << "Start on a full card said nothing";
    EXPECT_FALSE(fs::exists(folder / "123456_01.txt")) << "a log was left behind";
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

// Names in the log folder held by a file, a folder and a link that leads nowhere: each is taken,
// and the run writes its readings under the next free number. Nothing that was there is followed
// or replaced.
TEST(LogSurvivalProgram, ANameHeldByAFileAFolderOrALinkIsPassedOver) {
    testsupport::TempDir dir;
    const fs::path folder = dir.path() / "run" / "Removable Disk" / "Log Files";
    fs::create_directories(folder);
    std::ofstream(folder / "123456_01.txt") << "kept\n";
    fs::create_directory(folder / "123456_02.txt");
    fs::create_symlink(dir.path() / "nowhere" / "log.txt", folder / "123456_03.txt");
    HeadlessMeter meter(dir.path() / "run");
    ASSERT_TRUE(startLog(meter)) << meter.process().output();
    const fs::path file = folder / "123456_04.txt";
    EXPECT_TRUE(eventually([&] { return rowsOf(fileText(file)).size() >= 20; }))
        << "the readings never reached the next free name:\n"
        << meter.process().output();
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
    EXPECT_EQ(fileText(folder / "123456_01.txt"), "kept\n");
    EXPECT_TRUE(fs::is_directory(folder / "123456_02.txt"));
    EXPECT_TRUE(fs::is_symlink(folder / "123456_03.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
}

}  // namespace
