// The log files screen and the log viewer as a user meets them in the program, on log folders the
// tests lay out themselves: keys on standard input, the host on the USB socket, and the screen
// read back as text from the snapshots the meter saves on SIGUSR2.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/HeadlessMeter.h"
#include "tests/MeterScreenText.h"
#include "testsupport/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using programtest::ask;
using programtest::describe;
using programtest::showsText;
using programtest::waitForText;
using programtest::waitForTexts;
using Meter = programtest::HeadlessMeter;

fs::path logFolder(const fs::path& runDir) {
    const fs::path folder = runDir / "Removable Disk" / "Log Files";
    fs::create_directories(folder);
    return folder;
}

// From the start through the main menu to its Files item, the eighth from Measure.
bool openFiles(Meter& meter) {
    if (!meter.toMainMenu()) return false;
    meter.keys("Down\nDown\nDown\nDown\nDown\nDown\nDown\nEnter\n");
    return waitForText(meter, L"Open");
}

// Ends the meter; one whose main thread no longer takes its stop signal is killed, and the test
// fails.
void expectStops(Meter& meter) {
    meter.process().signal(SIGINT);
    const std::optional<int> status = meter.process().wait(30s);
    if (!status) {
        meter.process().signal(SIGKILL);
        meter.process().wait();
    }
    ASSERT_TRUE(status) << "the meter did not end on its stop signal";
    EXPECT_EQ(*status, 0) << meter.process().output();
}

struct StrangeEntry {
    const char* name;
    std::function<void(const fs::path&)> make;
};

void PrintTo(const StrangeEntry& entry, std::ostream* out) { *out << entry.name; }

class StrangeLogEntry : public testing::TestWithParam<StrangeEntry> {};

// A name like a log's in the log folder that is no file (a named pipe, whose opening would wait
// for a writer, or a link to a device that never ends) is no log: the files screen says so, its
// viewer shows no rows, and the meter goes on serving its keys and its host.
TEST_P(StrangeLogEntry, IsNoLogAndHoldsNothingUp) {
    testsupport::TempDir dir;
    const fs::path runDir = dir.path() / "run";
    GetParam().make(logFolder(runDir) / "123456_01.txt");
    Meter meter(runDir);
    ASSERT_TRUE(openFiles(meter)) << meter.process().output();
    const auto files = waitForTexts(meter, [](const auto& t) { return showsText(t, L"Not a log file"); });
    EXPECT_TRUE(showsText(files, L"Not a log file")) << describe(files);
    EXPECT_TRUE(showsText(files, L"123456_01.txt")) << describe(files);
    meter.keys("SoftKey1\n");  // Open
    EXPECT_TRUE(waitForText(meter, L"No data to display"));
    EXPECT_EQ(ask(runDir, "$VE"), "*VX1.41");
    expectStops(meter);
}

const StrangeEntry strangeEntries[] = {
    {"NamedPipe", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
    {"LinkToAnEndlessDevice", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }},
};

INSTANTIATE_TEST_SUITE_P(LogScreensProgram, StrangeLogEntry, testing::ValuesIn(strangeEntries),
                         [](const auto& info) { return std::string(info.param.name); });

// A log of `rows` readings, as the viewer reads one, named `name` in the log folder of `runDir`,
// under a summary block of `summary`'s lines (by default one that counts them).
void writeLongLog(const fs::path& runDir, std::size_t rows, const std::string& summary = {},
                  const std::string& name = "123456_01.txt") {
    std::ofstream log(logFolder(runDir) / name, std::ios::binary);
    log << ";Settings:Measuring:Power\r\n"
        << (summary.empty() ? ";Total:" + std::to_string(rows) + "\r\n" : summary)
        << ";--------------------\r\n"
        << "    Timestamp    \t Channel A \t\r\n";
    const std::string row = "0.1\t1.000e-03\t\r\n";
    std::string block;
    for (int i = 0; i < 10000; ++i) block += row;
    for (std::size_t left = rows; left > 0;) {
        const std::size_t now = std::min<std::size_t>(left, 10000);
        log.write(block.data(), static_cast<std::streamsize>(now * row.size()));
        left -= now;
    }
}

// Opens the first log of the Files screen in the viewer, on its first page, and shows the viewer's
// second set of soft keys (First, Last).
bool openTheViewersSecondKeys(Meter& meter) {
    if (!openFiles(meter)) return false;
    meter.keys("SoftKey1\n");  // Open
    if (!waitForText(meter, L"Readings: 1 to 10")) return false;
    meter.keys("SoftKey4\n");  // the next soft keys: First, Last
    return waitForText(meter, L"Last");
}

// The viewer's title names the rows of the page whole, however many digits they take, beside the
// file's total: the last page of a log of two million and ten readings.
TEST(LogScreensProgram, TheViewersTitleNamesTheRowsOfAPageOfALongLogWhole) {
    testsupport::TempDir dir;
    const fs::path runDir = dir.path() / "run";
    writeLongLog(runDir, 2000010);
    Meter meter(runDir);
    ASSERT_TRUE(openTheViewersSecondKeys(meter)) << meter.process().output();
    meter.keys("SoftKey3\n");
    const auto shows = [](const std::vector<std::wstring>& t) {
        return showsText(t, L"Readings: 2000001 to 2000010") && showsText(t, L"Total: 2000010");
    };
    const auto viewer = waitForTexts(meter, shows, 90s);
    EXPECT_TRUE(shows(viewer)) << describe(viewer);
    expectStops(meter);
}

// The viewer's "Files" leads back to the list with the file that was opened still chosen, also
// one in the list's second column: its summary shows, and Down goes on from it.
TEST(LogScreensProgram, FilesFromTheViewerKeepsTheOpenedFileChosen) {
    testsupport::TempDir dir;
    const fs::path runDir = dir.path() / "run";
    for (int n = 1; n <= 13; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "123456_%02d.txt", n);
        writeLongLog(runDir, static_cast<std::size_t>(n), {}, name);  // file n holds n readings
    }
    Meter meter(runDir);
    ASSERT_TRUE(openFiles(meter)) << meter.process().output();
    std::string elevenDowns;
    for (int i = 0; i < 11; ++i) elevenDowns += "Down\n";
    const struct {
        std::string keys;
        const wchar_t* shown;
        const wchar_t* beside;
    } steps[] = {
        {"", L"Logged 1 Reading", L"Open"},
        {elevenDowns, L"Logged 12 Readings", L"Open"},
        {"SoftKey1\n", L"Readings: 1 to 10", L"Total: 12"},  // Open
        {"SoftKey3\n", L"Logged 12 Readings", L"Open"},      // the viewer's Files
        {"Down\n", L"Logged 13 Readings", L"Open"},
    };
    for (const auto& step : steps) {
        meter.keys(step.keys);
        const auto shows = [&](const std::vector<std::wstring>& t) {
            return showsText(t, step.shown) && showsText(t, step.beside);
        };
        const auto screen = waitForTexts(meter, shows);
        ASSERT_TRUE(shows(screen)) << "keys [" << step.keys << "] did not lead to "
                                   << describe({step.shown, step.beside}) << ":\n"
                                   << describe(screen);
    }
    expectStops(meter);
}

struct SummaryCase {
    const char* name;
    std::string summary;
    std::wstring note;
};

void PrintTo(const SummaryCase& c, std::ostream* out) { *out << c.name; }

class ViewerSummaryNote : public testing::TestWithParam<SummaryCase> {};

// The viewer notes a summary that disagrees with the rows it counted where the summary was
// changed, not where the meter's own start wrote it and the run was cut short before its end
// counted the rows (a power loss, a kill).
TEST_P(ViewerSummaryNote, IsShownForAnEditedSummaryOnly) {
    testsupport::TempDir dir;
    const fs::path runDir = dir.path() / "run";
    writeLongLog(runDir, 25, GetParam().summary);
    Meter meter(runDir);
    ASSERT_TRUE(openFiles(meter)) << meter.process().output();
    meter.keys("SoftKey1\n");  // Open
    const auto viewer = waitForTexts(meter, [](const auto& t) { return showsText(t, L"Total: 25"); });
    ASSERT_TRUE(showsText(viewer, L"Total: 25")) << describe(viewer);
    const bool noted = std::any_of(viewer.begin(), viewer.end(), [](const std::wstring& text) {
        return text.find(L"summary") != std::wstring::npos;
    });
    EXPECT_EQ(noted, !GetParam().note.empty()) << describe(viewer);
    EXPECT_TRUE(GetParam().note.empty() || showsText(viewer, GetParam().note)) << describe(viewer);
    expectStops(meter);
}

const SummaryCase summaryCases[] = {
    {"CutShortRun",
     ";Overrange:0               \r\n;Total:0                   \r\n;Duration:000:00:00        \r\n",
     L""},
    {"EditedTotal", ";Total:92\r\n;Duration:000:00:01\r\n", L"The file's summary says 92 readings"},
};

INSTANTIATE_TEST_SUITE_P(LogScreensProgram, ViewerSummaryNote, testing::ValuesIn(summaryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A log whose rows are `rows`, each ended as the writer ends it, in the log folder of `runDir`.
void writeLogRows(const fs::path& runDir, const std::vector<std::string>& rows) {
    std::ofstream log(logFolder(runDir) / "123456_01.txt", std::ios::binary);
    log << ";Settings:Measuring:Power\r\n;--------------------\r\n"
        << "    Timestamp    \t Channel A \t\r\n";
    for (const std::string& row : rows) log << row << "\r\n";
}

struct OddLine {
    const char* name;
    std::string line;
};

void PrintTo(const OddLine& odd, std::ostream* out) { *out << odd.name; }

class ViewerOddLines : public testing::TestWithParam<OddLine> {};

// Lines that hold no reading show where they stand, but the title numbers the readings alone, as
// "Total:" counts them; a page of such lines alone says so. The pages are reached both ways: page
// by page, and by "+10", which walks ahead of the pages shown.
TEST_P(ViewerOddLines, AreShownButNotNumberedAsReadings) {
    const std::string reading = "0.100000\t 1.000e-03 \t";
    const std::string& odd = GetParam().line;
    std::vector<std::string> rows(4, reading);  // page 1: readings 1 to 9 around an odd line
    rows.push_back(odd);
    rows.insert(rows.end(), 7, reading);  // page 2: readings 10 and 11, then odd lines only
    rows.insert(rows.end(), 11, odd);     // page 3: odd lines only
    testsupport::TempDir dir;
    const fs::path runDir = dir.path() / "run";
    writeLogRows(runDir, rows);
    Meter meter(runDir);
    ASSERT_TRUE(openFiles(meter)) << meter.process().output();
    const wchar_t* const firstPage = L"Readings: 1 to 9";
    const wchar_t* const secondPage = L"Readings: 10 to 11";
    const wchar_t* const thirdPage = L"No readings on this page";
    const wchar_t* const total = L"Total: 11";
    const struct {
        const char* key;
        const wchar_t* shown;
        const wchar_t* beside;
    } steps[] = {
        {"SoftKey1", firstPage, total},  // Open
        {"Right", thirdPage, total},     // +10: the last page
        {"Up", secondPage, total},
        {"Up", firstPage, total},
        {"SoftKey3", L"Open", L"Settings"},  // back to Files, to open the file afresh
        {"SoftKey1", firstPage, total},
        {"Down", secondPage, total},
        {"Down", thirdPage, total},
    };
    for (const auto& step : steps) {
        meter.keys(std::string(step.key) + "\n");
        const auto shows = [&](const std::vector<std::wstring>& t) {
            return showsText(t, step.shown) && showsText(t, step.beside);
        };
        const auto screen = waitForTexts(meter, shows);
        ASSERT_TRUE(shows(screen)) << step.key << " did not lead to "
                                   << describe({step.shown, step.beside}) << ":\n"
                                   << describe(screen);
    }
    expectStops(meter);
}

const OddLine oddLines[] = {
    {"NoTab", "xxxxxxxxxxxxxxxx"},
    {"NotANumber", "0.050000\tnan\t"},
    {"Infinity", "0.100000\tinf\t"},
    {"Missed", "0.150000\t  Missed     \t"},
    {"Blank", ""},
};

INSTANTIATE_TEST_SUITE_P(LogScreensProgram, ViewerOddLines, testing::ValuesIn(oddLines),
                         [](const auto& info) { return std::string(info.param.name); });

// A log of `rows` readings under its column title, each as short as a reading's row can be (no
// time, a one-digit value), written quickly: as many pages to walk as a log of that many readings
// has.
void writeShortReadings(const fs::path& runDir, std::size_t rows) {
    std::ofstream log(logFolder(runDir) / "123456_01.txt", std::ios::binary);
    log << ";Settings:Measuring:Power\r\n;--------------------\r\n"
        << "    Timestamp    \t Channel A \t\r\n";
    const std::string row = "\t1\n";
    std::string block;
    for (int i = 0; i < 1 << 18; ++i) block += row;
    for (std::size_t left = rows; left > 0;) {
        const std::size_t now = std::min<std::size_t>(left, 1 << 18);
        log.write(block.data(), static_cast<std::streamsize>(now * row.size()));
        left -= now;
    }
}

// "Last" on a log of tens of millions of rows walks to its end a little at a time: the host
// is answered while the walk goes on (the key is pressed from the host, so that the questions
// after it come while the walk is under way), and the last page shows, its rows numbered whole.
TEST(LogScreensProgram, LastOnAHugeLogLeavesTheHostAnsweredAndShowsTheLastPage) {
    constexpr std::size_t rows = 40000000;
    testsupport::TempDir dir;
    const fs::path runDir = dir.path() / "run";
    writeShortReadings(runDir, rows);
    Meter meter(runDir);
    ASSERT_TRUE(openTheViewersSecondKeys(meter)) << meter.process().output();
    ASSERT_EQ(ask(runDir, "$SK 2"), "*");  // Last
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ask(runDir, "$VE"), "*VX1.41") << "question " << i;
    const std::wstring last = L"Readings: 39999991 to 40000000";
    EXPECT_TRUE(waitForText(meter, last, 240s)) << "the last page never showed";
    expectStops(meter);
}

// "+10" goes ten pages on from the page shown, every press, whatever the viewer has read of the
// file so far, and stops at the last page: a log of 255 readings has 26 pages, the last holding
// readings 251 to 255.
TEST(LogScreensProgram, PlusTenGoesTenPagesOnFromThePageShownAndStopsAtTheLast) {
    testsupport::TempDir dir;
    const fs::path runDir = dir.path() / "run";
    writeLongLog(runDir, 255);
    Meter meter(runDir);
    ASSERT_TRUE(openTheViewersSecondKeys(meter)) << meter.process().output();
    meter.keys("SoftKey4\n");  // and the next: -10, +10
    ASSERT_TRUE(waitForText(meter, L"+10"));
    const struct {
        const char* key;
        const wchar_t* shown;
    } steps[] = {
        {"SoftKey3", L"Readings: 101 to 110"},  // +10 from the first page
        {"Down", L"Readings: 111 to 120"},      // Page Down
        {"SoftKey3", L"Readings: 211 to 220"},  // +10 from page 11, not from page 10
        {"Right", L"Readings: 251 to 255"},     // +10 past the end: the last page
        {"SoftKey2", L"Readings: 151 to 160"},  // -10 from the last page, page 25
    };
    for (const auto& step : steps) {
        meter.keys(std::string(step.key) + "\n");
        const auto viewer =
            waitForTexts(meter, [&](const auto& t) { return showsText(t, step.shown); });
        ASSERT_TRUE(showsText(viewer, step.shown))
            << step.key << " did not lead to " << describe({step.shown}) << ":\n"
            << describe(viewer);
    }
    expectStops(meter);
}

}  // namespace
