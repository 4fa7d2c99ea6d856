// The log screens end to end: a real log writer on the rig's temporary removable disk.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "meter/screens/ScreenKeys.h"
#include "meter/screens/log/LogReadingCount.h"
#include "meter/screens/tests/LogFileFixtures.h"
#include "meter/screens/tests/LogRigSteps.h"
#include "meter/screens/tests/MeasurementRigSteps.h"
#include "meter/screens/tests/ScreenPixels.h"

namespace {

using screentest::RigOptions;
using screentest::ScreenRig;
using screentest::Sent;
using screentest::logFiles;
using screentest::sentOverlay;
using screentest::shownFlag;
using screentest::shownText;
using screentest::streamSecond;
using sim::head::HeadProfile;

RigOptions loggingHead() {
    RigOptions options;
    options.head.values = sim::head::ValueSequence::ramp(1.0, 2.0, 11);
    return options;
}

TEST(LogScreens, StartLogsOnTheMatchingDisplayAndStopShowsTheResultsAndKeepsTheFile) {
    ScreenRig rig(loggingHead());
    rig.requestScreen(Ui::logSettingsScreen);
    ASSERT_EQ(rig.shownScreen(), Ui::logSettingsScreen);
    const Sent settings = rig.lastScreen();
    EXPECT_NE(settings.text(ScreenKey::LogFileName).find(L"_01.txt"), std::wstring::npos)
        << std::string(settings.text(ScreenKey::LogFileName).begin(), settings.text(ScreenKey::LogFileName).end());
    EXPECT_EQ(settings.text(ScreenKey::DiskFreeSpace).rfind(L"Free space: ", 0), 0u);

    rig.select(rig.commandIndex(ScreenKey::StartStopCommand));
    ASSERT_EQ(rig.shownScreen(), Ui::logBarChartScreen);
    EXPECT_EQ(rig.lastScreen().text(ScreenKey::AbortExitCaption), L"Abort");
    EXPECT_EQ(rig.lastScreen().get<Ui::Command>(ScreenKey::StartStopCommand)->caption, L"Stop");
    // The log displays leave the remembered measurement screen alone.
    EXPECT_EQ(ParameterStore::getInt(ParameterId::measurementScreen, -1), 0);
    for (int second = 0; second < 3; ++second) {
        streamSecond(rig);
    }
    const auto progress = rig.lastWith(ScreenKey::Readings);
    ASSERT_TRUE(progress) << "no progress was shown";
    EXPECT_NE(progress->text(ScreenKey::Readings), L"0");

    rig.clearSent();
    rig.select(rig.commandIndex(ScreenKey::StartStopCommand));
    EXPECT_TRUE(sentOverlay(rig, Ui::logFinishedScreen));
    const auto results = rig.lastWith(ScreenKey::LoggedToFile);
    ASSERT_TRUE(results);
    EXPECT_EQ(results->flag(ScreenKey::DiskFullError), false);
    EXPECT_EQ(results->text(ScreenKey::AbortExitCaption), L"Exit");
    EXPECT_EQ(results->get<Ui::Command>(ScreenKey::StartStopCommand)->caption, L"Start");
    ASSERT_EQ(logFiles(rig).size(), 1u);
    EXPECT_NE(results->text(ScreenKey::LoggedToFile).find(logFiles(rig).front().filename().wstring()),
              std::wstring::npos);

    // Start again: a second file; the first stays.
    rig.select(rig.commandIndex(ScreenKey::StartStopCommand));
    streamSecond(rig);
    rig.select(rig.commandIndex(ScreenKey::StartStopCommand));
    EXPECT_EQ(logFiles(rig).size(), 2u);

    rig.requestScreen(Ui::logFilesScreen);
    ASSERT_EQ(rig.shownScreen(), Ui::logFilesScreen);
    const Sent list = rig.lastScreen();
    ASSERT_EQ(list.get<std::vector<Ui::UiString>>(ScreenKey::Files)->size(), 2u);
    EXPECT_EQ(list.text(ScreenKey::FilesFoundValue), L"2");
    EXPECT_EQ(list.flag(ScreenKey::HasFiles), true);
    EXPECT_EQ(list.text(ScreenKey::NumOfReadingsValue).rfind(L"Logged ", 0), 0u);

    rig.select(rig.commandIndex(ScreenKey::OpenFile));
    ASSERT_EQ(rig.shownScreen(), Ui::logFileViewerScreen);
    EXPECT_EQ(rig.lastScreen().text(ScreenKey::Index).rfind(L"Readings: 1 to ", 0), 0u)
        << std::string(rig.lastScreen().text(ScreenKey::Index).begin(), rig.lastScreen().text(ScreenKey::Index).end());
    EXPECT_EQ(rig.lastScreen().text(ScreenKey::TimeStamp).rfind(L"Timestamp\n", 0), 0u);
}

TEST(LogScreens, LeavingDuringARunDeletesItsFile) {
    ScreenRig rig(loggingHead());
    rig.requestScreen(Ui::logSettingsScreen);
    rig.select(rig.commandIndex(ScreenKey::StartStopCommand));
    ASSERT_EQ(rig.shownScreen(), Ui::logBarChartScreen);
    streamSecond(rig);
    EXPECT_EQ(logFiles(rig).size(), 1u);
    rig.requestScreen(Ui::mainMenuScreen);
    EXPECT_TRUE(logFiles(rig).empty());
}

TEST(LogScreens, WithoutADiskTheOverlaySaysSo) {
    ScreenRig rig;
    platform::files::unmount(L"\\Removable Disk");
    rig.clearSent();
    rig.requestScreen(Ui::logSettingsScreen);
    EXPECT_TRUE(sentOverlay(rig, Ui::logDiskOnKeyDisconnectedScreen));
    rig.clearSent();
    rig.requestScreen(Ui::logFilesScreen);
    EXPECT_TRUE(sentOverlay(rig, Ui::logDiskOnKeyDisconnectedScreen));
    // The rig unmounts again at its end.
    platform::files::mount(L"\\Removable Disk", rig.runDir() / "disk");
}

// Beside the list, under the line that says there are no files: the summary's labels (Maximum to
// Std. dev.) belong to a selected file only.
TEST(LogScreens, WithoutFilesTheSummaryLabelsAreNotDrawn) {
    constexpr RECT summaryLabels{156, 92, 316, 170};
    const struct {
        const char* name;
        bool file;
        bool labels;
    } cases[] = {
        {"no file", false, false},
        {"one file", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRig rig(screentest::fixedBoard());
        std::filesystem::create_directories(screentest::logFolder(rig));
        if (c.file) {
            std::ofstream(screentest::logFolder(rig) / "123456_01.txt", std::ios::binary)
                << logfixtures::logText(5);
        }
        rig.requestScreen(Ui::logFilesScreen);
        ASSERT_EQ(rig.shownScreen(), Ui::logFilesScreen);
        ASSERT_EQ(shownFlag(rig, ScreenKey::HasFiles), c.file);
        const int ink = screentest::ScreenPicture().count(summaryLabels, screentest::ink);
        EXPECT_EQ(ink > 0, c.labels) << ink << " pixels of ink";
    }
}

// A file in the log folder that the meter did not write (notes, an empty file) is named as not a
// log, without figures and without the figures' labels.
TEST(LogScreens, AFileThatIsNotALogIsNamedSo) {
    constexpr RECT summaryLabels{156, 92, 316, 170};
    const struct {
        const char* name;
        std::string content;
        bool log;
    } cases[] = {
        {"a log", logfixtures::logText(5), true},
        {"notes", "Power meter, bench 2: check the zero first.\r\n", false},
        {"an empty file", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRig rig(screentest::fixedBoard());
        std::filesystem::create_directories(screentest::logFolder(rig));
        std::ofstream(screentest::logFolder(rig) / "notes.txt", std::ios::binary) << c.content;
        rig.requestScreen(Ui::logFilesScreen);
        ASSERT_EQ(rig.shownScreen(), Ui::logFilesScreen);
        ASSERT_TRUE(shownFlag(rig, ScreenKey::HasFiles));
        const std::wstring count = shownText(rig, ScreenKey::NumOfReadingsValue);
        EXPECT_EQ(count == L"Not a log file", !c.log) << std::string(count.begin(), count.end());
        const int ink = screentest::ScreenPicture().count(summaryLabels, screentest::ink);
        EXPECT_EQ(ink > 0, c.log) << ink << " pixels of ink";
    }
}

// Logs past 99 take three digits ("_100.txt"); the list goes by the number, not by the text, and
// each head's logs stay together.
TEST(LogScreens, TheFilesListGoesByTheFilesNumbers) {
    ScreenRig rig;
    std::filesystem::create_directories(screentest::logFolder(rig));
    for (const char* name : {"123456_100.txt", "123456_11.txt", "123456_09.txt", "654321_02.txt",
                             "123456_101.txt", "123456_10.txt", "123456_1000.txt", "123456_01.txt"}) {
        std::ofstream(screentest::logFolder(rig) / name, std::ios::binary) << logfixtures::logText(1);
    }
    rig.requestScreen(Ui::logFilesScreen);
    ASSERT_EQ(rig.shownScreen(), Ui::logFilesScreen);
    const Sent screen = rig.lastScreen();
    const auto files = screen.get<std::vector<Ui::UiString>>(ScreenKey::Files);
    ASSERT_TRUE(files);
    std::vector<std::wstring> names;
    for (const Ui::UiString& name : *files) names.push_back(name.text());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"123456_01.txt", L"123456_09.txt", L"123456_10.txt",
                                                L"123456_11.txt", L"123456_100.txt", L"123456_101.txt",
                                                L"123456_1000.txt", L"654321_02.txt"}));
}

// The choices of this screen reach the stored settings only at Start; the screen says so under
// the head's line, above the soft keys.
TEST(LogScreens, TheSettingsScreenSaysTheChoicesApplyAtStart) {
    constexpr RECT hint{16, 196, 304, 216};
    ScreenRig rig(screentest::fixedBoard());
    rig.requestScreen(Ui::logSettingsScreen);
    ASSERT_EQ(rig.shownScreen(), Ui::logSettingsScreen);
    const int ink = screentest::ScreenPicture().count(hint, screentest::ink);
    EXPECT_GT(ink, 0) << "nothing drawn under the head's line";
}

TEST(LogScreens, TheExposureModesOfferNoStart) {
    RigOptions options;
    options.head = HeadProfile::photodiode();
    options.head.mode = 4;
    ScreenRig rig(options);
    rig.requestScreen(Ui::logSettingsScreen);
    ASSERT_EQ(rig.shownScreen(), Ui::logSettingsScreen);
    EXPECT_EQ(rig.lastScreen().get<Ui::Command>(ScreenKey::StartStopCommand)->index, -1);
}

// ---- the viewer ----

// The viewer counts the readings the file's rows hold; a summary block that says otherwise (a file
// edited or joined by hand) is noted under the rows, never trusted for the count.
TEST(LogScreens, TheViewerCountsTheRowsAndNotesASummaryThatDisagrees) {
    const struct {
        const char* name;
        const char* stated;
        const wchar_t* total;
        const wchar_t* note;
    } cases[] = {
        {"summary agrees", "250", L"Total: 250", L""},
        {"summary says fewer", "92", L"Total: 250", L"The file's summary says 92 readings"},
        {"summary says more", "1000", L"Total: 250", L"The file's summary says 1000 readings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRig rig;
        std::filesystem::create_directories(screentest::logFolder(rig));
        std::string text = logfixtures::header("Power", c.stated) + logfixtures::titleLine();
        for (int n = 1; n <= 250; ++n) text += logfixtures::row(n);
        std::ofstream(screentest::logFolder(rig) / "123456_01.txt", std::ios::binary) << text;
        rig.requestScreen(Ui::logFilesScreen);
        rig.select(rig.commandIndex(ScreenKey::OpenFile));
        ASSERT_EQ(rig.shownScreen(), Ui::logFileViewerScreen);
        EXPECT_EQ(shownText(rig, ScreenKey::Index), L"Readings: 1 to 10") << "the page comes first";
        rig.advance(0);
        EXPECT_EQ(shownText(rig, ScreenKey::Total), c.total);
        EXPECT_EQ(shownText(rig, ScreenKey::TotalNote), c.note);
        rig.select(rig.commandIndex(ScreenKey::LastPageCommand));
        EXPECT_EQ(shownText(rig, ScreenKey::Index), L"Readings: 241 to 250");
    }
}



// A long log is counted a slice per turn of the main loop: the first page shows at once, a key
// pressed while the count runs turns the page at once, and the total follows once every row is
// counted.
TEST(LogScreens, TheViewerCountsALongLogASliceAtATimeAndTakesKeysMeanwhile) {
    constexpr int rows = 300000;
    ScreenRig rig;
    std::filesystem::create_directories(screentest::logFolder(rig));
    std::string text = logfixtures::header("Power", std::to_string(rows)) + logfixtures::titleLine();
    for (int n = 1; n <= rows; ++n) text += "0.1\t1.000e-03\t\r\n";
    std::ofstream(screentest::logFolder(rig) / "123456_01.txt", std::ios::binary) << text;
    rig.requestScreen(Ui::logFilesScreen);
    rig.select(rig.commandIndex(ScreenKey::OpenFile));
    ASSERT_EQ(rig.shownScreen(), Ui::logFileViewerScreen);

    rig.advance(0);
    EXPECT_EQ(shownText(rig, ScreenKey::Total), L"Total:") << "one turn counted the whole log";
    rig.select(rig.commandIndex(ScreenKey::NextPageCommand));
    EXPECT_EQ(shownText(rig, ScreenKey::Index), L"Readings: 11 to 20");
    EXPECT_EQ(shownText(rig, ScreenKey::Total), L"Total:");
    int turns = 1;
    while (shownText(rig, ScreenKey::Total) == L"Total:" && turns < rows) {
        rig.advance(1);
        ++turns;
    }
    EXPECT_EQ(shownText(rig, ScreenKey::Total), L"Total: " + std::to_wstring(rows));
    EXPECT_GE(turns, static_cast<int>(rows / LogReadingCount::mostRowsPerSlice));
}

// The arrow keys and the soft keys page the viewer through the display's own key handling, on a
// file of 25 pages. The soft key bar holds three sets: Page Up, Page Down, Files, "->"; then "<-",
// First, Last, "->"; then "<-", -10, +10.
TEST(LogScreens, TheViewerPagesWithTheKeys) {
    ScreenRig rig;
    std::filesystem::create_directories(screentest::logFolder(rig));
    std::ofstream(screentest::logFolder(rig) / "123456_01.txt", std::ios::binary) << logfixtures::logText(250);
    rig.requestScreen(Ui::logFilesScreen);
    rig.select(rig.commandIndex(ScreenKey::OpenFile));
    ASSERT_EQ(rig.shownScreen(), Ui::logFileViewerScreen);
    EXPECT_EQ(shownText(rig, ScreenKey::Index), L"Readings: 1 to 10");

    struct Step {
        std::vector<const wchar_t*> keys;
        const wchar_t* index;
        bool previous;
        bool next;
    };
    const Step steps[] = {
        {{L"Down"}, L"Readings: 11 to 20", true, true},
        {{L"Up"}, L"Readings: 1 to 10", false, true},
        // A skip goes ten pages on from the page shown, also beyond the pages known so far.
        {{L"Down"}, L"Readings: 11 to 20", true, true},
        {{L"Right"}, L"Readings: 111 to 120", true, true},
        {{L"Right"}, L"Readings: 211 to 220", true, true},
        {{L"Left"}, L"Readings: 111 to 120", true, true},
        {{L"SoftKey2"}, L"Readings: 121 to 130", true, true},
        {{L"SoftKey1"}, L"Readings: 111 to 120", true, true},
        {{L"SoftKey4", L"SoftKey3"}, L"Readings: 241 to 250", true, false},
        {{L"SoftKey2"}, L"Readings: 1 to 10", false, true},
        // Every page is known now: the skips go ten pages at once.
        {{L"SoftKey4", L"SoftKey3"}, L"Readings: 101 to 110", true, true},
        {{L"SoftKey3"}, L"Readings: 201 to 210", true, true},
        {{L"SoftKey2"}, L"Readings: 101 to 110", true, true},
        // Back through the sets to the first: Page Up turns one page.
        {{L"SoftKey1", L"SoftKey1", L"SoftKey1"}, L"Readings: 91 to 100", true, true},
    };
    for (const Step& step : steps) {
        std::wstring pressed;
        for (const wchar_t* key : step.keys) {
            rig.press(key);
            pressed += std::wstring(key) + L" ";
        }
        SCOPED_TRACE(screentest::narrow(pressed));
        EXPECT_EQ(shownText(rig, ScreenKey::Index), step.index);
        EXPECT_EQ(shownFlag(rig, ScreenKey::IsPrevPageEnabled), step.previous);
        EXPECT_EQ(shownFlag(rig, ScreenKey::IsNextPageEnabled), step.next);
    }
    rig.press(L"SoftKey3");
    EXPECT_EQ(rig.shownScreen(), Ui::logFilesScreen);
}

}  // namespace
