// Log files cut short, through the rig: what the real writer leaves on the disk while a run goes on
// (what a crash or a power loss leaves), a run whose disk fills up, and both read back on the log
// files screen and in the viewer, which show the whole rows and count them.

#include <gtest/gtest.h>

#include <cwctype>
#include <filesystem>
#include <string>

#include "meter/screens/ScreenKeys.h"
#include "meter/screens/tests/LogFileFixtures.h"
#include "meter/screens/tests/LogRigSteps.h"
#include "meter/screens/tests/MeasurementRigSteps.h"

namespace {

using logfixtures::statLine;
using screentest::dataRows;
using screentest::fileText;
using screentest::logFiles;
using screentest::logFolder;
using screentest::narrow;
using screentest::RigOptions;
using screentest::ScreenRig;
using screentest::showLogSettings;
using screentest::shownText;
using screentest::startStop;
using screentest::streamSecond;

RigOptions loggingHead() {
    RigOptions options;
    options.head.values = sim::head::ValueSequence::ramp(1.0, 2.0, 11);
    return options;
}

// What the log files screen and the viewer show of the only file in the log folder.
struct ReadBack {
    std::wstring readings;
    std::wstring overrange;
    std::wstring maximum;
    std::wstring minimum;
    std::wstring average;
    std::wstring deviation;
    std::wstring total;
    std::wstring lastPageIndex;
    std::wstring lastPageReadings;
};

ReadBack readBack(ScreenRig& rig) {
    ReadBack shown;
    rig.requestScreen(Ui::logFilesScreen);
    EXPECT_EQ(rig.shownScreen(), Ui::logFilesScreen);
    shown.readings = shownText(rig, ScreenKey::NumOfReadingsValue);
    shown.overrange = shownText(rig, ScreenKey::OverValue);
    shown.maximum = shownText(rig, ScreenKey::MaxValue);
    shown.minimum = shownText(rig, ScreenKey::MinValue);
    shown.average = shownText(rig, ScreenKey::AvgValue);
    shown.deviation = shownText(rig, ScreenKey::StdValue);
    rig.select(rig.commandIndex(ScreenKey::OpenFile));
    EXPECT_EQ(rig.shownScreen(), Ui::logFileViewerScreen);
    rig.advance(0);  // the count follows the first page
    shown.total = shownText(rig, ScreenKey::Total);
    rig.select(rig.commandIndex(ScreenKey::LastPageCommand));
    shown.lastPageIndex = shownText(rig, ScreenKey::Index);
    shown.lastPageReadings = shownText(rig, ScreenKey::Measuring);
    return shown;
}

TEST(LogCutFiles, AFileLeftByACrashShowsItsWholeRowsAndTheirCount) {
    ScreenRig rig;
    std::filesystem::create_directories(logFolder(rig));
    std::ofstream(logFolder(rig) / "123456_01.txt", std::ios::binary) << logfixtures::cutLogText();
    const ReadBack shown = readBack(rig);
    EXPECT_EQ(shown.readings, L"Logged 25 Readings");
    EXPECT_EQ(shown.overrange, L"2 Overrange");
    EXPECT_EQ(shown.total, L"Total: 25");
    // Rows 21 to 26 after the missed row 15: the last of them is the 25th reading.
    EXPECT_EQ(shown.lastPageIndex, L"Readings: 20 to 25");
    EXPECT_EQ(shown.lastPageReadings.find(L"4.842"), std::wstring::npos)
        << narrow(shown.lastPageReadings);
}

// The statistics of a file cut short come from its whole rows too, written as the block would
// have held them: the function's column where the file has one.
TEST(LogCutFiles, AFileLeftByACrashShowsTheStatisticsOfItsWholeRows) {
    const struct {
        const char* name;
        logfixtures::Columns columns;
        const wchar_t* maximum;
        const wchar_t* minimum;
        const wchar_t* average;
        const wchar_t* deviation;
    } cases[] = {
        {"readings", {}, L"26.00mW", L"1.000mW", L"13.96mW", L"7.894mW"},
        // One value all along: it deviates by nothing, as in the writer's block.
        {"with a function's column",
         {.function = true},
         L"2.000mW",
         L"2.000mW",
         L"2.000mW",
         L"0.000W"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRig rig;
        std::filesystem::create_directories(logFolder(rig));
        std::ofstream(logFolder(rig) / "123456_01.txt", std::ios::binary)
            << logfixtures::cutLogText(c.columns);
        const ReadBack shown = readBack(rig);
        EXPECT_EQ(shown.readings, L"Logged 25 Readings");
        EXPECT_EQ(shown.maximum, c.maximum);
        EXPECT_EQ(shown.minimum, c.minimum);
        EXPECT_EQ(shown.average, c.average);
        if (c.deviation) {
            EXPECT_EQ(shown.deviation, c.deviation);
        }
    }
}

// The file as it stands on the disk while the run goes on is what a killed program leaves: its
// readings up to the last second, whole lines, and the block of the start.
TEST(LogCutFiles, TheFileOfARunInProgressHoldsItsReadingsAndReadsBack) {
    ScreenRig rig(loggingHead());
    showLogSettings(rig);
    startStop(rig);
    ASSERT_EQ(rig.shownScreen(), Ui::logBarChartScreen);
    for (int second = 0; second < 3; ++second) {
        streamSecond(rig);
    }
    ASSERT_EQ(logFiles(rig).size(), 1u);
    const std::filesystem::path crashed = logFolder(rig) / "123456_09.txt";
    std::filesystem::copy_file(logFiles(rig).front(), crashed);
    const int rows = dataRows(crashed);
    const std::string text = fileText(crashed);
    EXPECT_GE(rows, 20) << "the file holds the readings of the seconds before\n" << text;
    EXPECT_TRUE(text.ends_with("\r\n")) << text;
    EXPECT_NE(text.find(statLine("Total:", "0")), std::string::npos) << "the block of the start";
    // Leaving the running log deletes its own file; the copy stays.
    rig.requestScreen(Ui::mainMenuScreen);
    ASSERT_EQ(logFiles(rig), std::vector<std::filesystem::path>{crashed});

    const ReadBack shown = readBack(rig);
    const std::wstring count = std::to_wstring(rows);
    EXPECT_EQ(shown.readings, L"Logged " + count + L" Readings");
    EXPECT_EQ(shown.overrange, L"0 Overrange");
    for (const std::wstring& figure :
         {shown.maximum, shown.minimum, shown.average, shown.deviation}) {
        EXPECT_TRUE(!figure.empty() && std::iswdigit(figure.front()) && figure.ends_with(L"W"))
            << narrow(figure);
    }
    EXPECT_EQ(shown.total, L"Total: " + count);
    EXPECT_TRUE(shown.lastPageIndex.ends_with(L" to " + count)) << narrow(shown.lastPageIndex);
}

// The disk fills up part way through a write: the run ends with the disk error, and the results,
// the block written at its end and the file's whole lines agree.
TEST(LogCutFiles, ADiskThatFillsUpEndsTheRunWithTheErrorAndAFileThatAgrees) {
    ScreenRig rig(loggingHead());
    showLogSettings(rig);
    startStop(rig);
    ASSERT_EQ(rig.shownScreen(), Ui::logBarChartScreen);
    streamSecond(rig);
    streamSecond(rig);
    ASSERT_EQ(logFiles(rig).size(), 1u);
    const int before = dataRows(logFiles(rig).front());
    {
        // Room for a few more lines and part of the next.
        platform::files::WriteRoomScope full(L"\\Removable Disk", 150);
        for (int second = 0; second < 5 && !rig.lastWith(ScreenKey::LoggedToFile); ++second) {
            streamSecond(rig);
        }
    }
    const auto results = rig.lastWith(ScreenKey::LoggedToFile);
    ASSERT_TRUE(results) << "the run did not end";
    EXPECT_EQ(results->flag(ScreenKey::DiskFullError), true);

    const std::string text = fileText(logFiles(rig).front());
    const int rows = dataRows(logFiles(rig).front());
    EXPECT_GT(rows, before);
    EXPECT_TRUE(text.ends_with("\r\n")) << text;
    const std::string count = std::to_string(rows);
    EXPECT_EQ(results->text(ScreenKey::TotalReadings), L"Total readings: " + std::to_wstring(rows));
    EXPECT_NE(text.find(statLine("Total:", count)), std::string::npos) << text;
    EXPECT_EQ(text.find(statLine("Duration:", "000:00:00")), std::string::npos) << text;

    rig.requestScreen(Ui::mainMenuScreen);
    const ReadBack shown = readBack(rig);
    EXPECT_EQ(shown.readings, L"Logged " + std::to_wstring(rows) + L" Readings");
    EXPECT_EQ(shown.total, L"Total: " + std::to_wstring(rows));
    EXPECT_TRUE(shown.lastPageIndex.ends_with(L" to " + std::to_wstring(rows)))
        << narrow(shown.lastPageIndex);
}

}  // namespace
