// The figures of the meter's main screens and of its logs, checked against the values the
// simulated head was given (`--head-values`): a figure is the true value written at the range the
// head measures on, every reading has its own time, and the statistics are those of the readings.
// The screen is read with the chaos runs' screen reader; screens are waited for by what they
// show, never by a fixed pause.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <boost/regex.hpp>

#include "platform/gdi/PngFile.h"
#include "tests/HeadlessMeter.h"
#include "tests/MeterScreenText.h"
#include "testsupport/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::gdi::PngImage;
using programtest::ask;
using Meter = programtest::HeadlessMeter;

using programtest::describe;
using programtest::showsText;
using programtest::textsOf;
using programtest::waitForTexts;

// The words of the interface language (the EEPROM's word at byte 58) that the way to a log is
// found by: the start-up screen's picture, the bar graph's "Zoom", the menu's "Log settings", the
// log settings' "Start", the log display's "Abort" and the box's "Log finished".
struct Words {
    std::uint32_t language;
    const char* calibrationDue;
    const wchar_t* zoom;
    const wchar_t* logSettings;
    const wchar_t* start;
    const wchar_t* abort;
    const wchar_t* logFinished;
};
const Words english{0, "calibration-due.png", L"Zoom", L"Log settings", L"Start", L"Abort",
                    L"Log finished"};
const Words russian{2, "calibration-due-russian.png", L"Масштаб", L"Настройки записи", L"Пуск",
                    L"Прервать", L"Запись завершена"};

// The simulated head's calibration dates lie in the past: the meter starts on the
// calibration-due screen, whose Continue leads to the measurement screen (the bar graph, with
// "Zoom" among its soft keys).
bool startMeasuring(Meter& meter, const Words& words = english) {
    if (!meter.waitForScreen(programtest::golden(words.calibrationDue))) return false;
    meter.keys("SoftKey1\n");
    return programtest::waitForText(meter, words.zoom);
}

// A run folder whose EEPROM holds hardware type 2 and the given 16- and 32-bit words (the log
// settings: stop mode at byte 122, duration at 134, interval at 138).
fs::path runFolderWithEeprom(const fs::path& runDir,
                             const std::vector<std::pair<int, std::uint32_t>>& shortWords,
                             const std::vector<std::pair<int, std::uint32_t>>& longWords = {}) {
    fs::create_directories(runDir);
    std::string eeprom(2048, '\xFF');
    const auto put = [&](int address, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            eeprom[static_cast<std::size_t>(address + i)] = static_cast<char>(value >> (8 * i));
    };
    put(8, 2, 2);
    for (const auto& [address, value] : shortWords) put(address, value, 2);
    for (const auto& [address, value] : longWords) put(address, value, 4);
    std::ofstream(runDir / "eeprom.bin", std::ios::binary) << eeprom;
    return runDir;
}

// As above, with the numeric display (byte 54) as the measurement screen.
fs::path numericDisplayRunFolder(const fs::path& runDir,
                                 std::vector<std::pair<int, std::uint32_t>> shortWords,
                                 const std::vector<std::pair<int, std::uint32_t>>& longWords) {
    shortWords.emplace_back(54, 3);
    return runFolderWithEeprom(runDir, shortWords, longWords);
}

// From the measurement screen through the main menu to the log settings, and Start there: the log
// display runs a log with the stored settings, "Abort" among its soft keys, or the "Log finished"
// box says at once why it could not.
bool startLogFromMeasuring(Meter& meter, const Words& words = english) {
    meter.keys("SoftKey1\n");  // Menu
    if (!programtest::waitForText(meter, words.logSettings)) return false;
    meter.keys("Down\nDown\nDown\nDown\nDown\nDown\nEnter\n");
    if (!programtest::waitForText(meter, words.start)) return false;
    meter.keys("SoftKey1\n");
    const auto running = [&](const std::vector<std::wstring>& t) {
        return showsText(t, words.abort) || showsText(t, words.logFinished);
    };
    return running(waitForTexts(meter, running));
}

bool startLog(Meter& meter, const Words& words = english) {
    return startMeasuring(meter, words) && startLogFromMeasuring(meter, words);
}

// The texts of the "Log finished" box, once it shows.
std::vector<std::wstring> logFinishedBox(Meter& meter, std::chrono::seconds timeout = 60s,
                                         const Words& words = english) {
    return waitForTexts(
        meter, [&](const auto& t) { return showsText(t, words.logFinished) && showsText(t, L"OK"); },
        timeout);
}

std::string fileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path firstLogFile(const fs::path& runDir) {
    return runDir / "Removable Disk" / "Log Files" / "123456_01.txt";
}

// A log run from the log settings with the settings the EEPROM in `runDir` holds, the head giving
// `values`: the "Log finished" box once it shows (a log by hand is stopped after `byHand`), and the
// file's text.
struct FinishedLog {
    std::vector<std::wstring> box;
    std::string text;
};
FinishedLog runLog(const fs::path& runDir, const std::string& values,
                   std::optional<std::chrono::seconds> byHand = std::nullopt) {
    Meter meter(runDir, {"--head-values", values});
    FinishedLog log;
    EXPECT_TRUE(startLog(meter)) << meter.process().output();
    if (byHand) {
        std::this_thread::sleep_for(*byHand);
        meter.keys("SoftKey1\n");  // Stop
    }
    log.box = logFinishedBox(meter);
    log.text = fileText(firstLogFile(runDir));
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
    return log;
}

// The log's rows after its column title line: the time column in seconds and the cells.
struct LogRow {
    double seconds = 0.0;
    std::string cells;
};
std::vector<LogRow> rowsOf(const std::string& text) {
    std::vector<LogRow> rows;
    std::size_t at = text.find("    Timestamp    \t");
    if (at == std::string::npos) return rows;
    for (at = text.find('\n', at) + 1; at > 0 && at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const std::size_t tab = line.find('\t');
        rows.push_back({std::atof(line.substr(0, tab).c_str()), tab == std::string::npos ? "" : line.substr(tab + 1)});
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return rows;
}

// The value of a line ";KEY...", up to its first blank.
std::string blockValue(const std::string& text, const std::string& key) {
    const std::size_t at = text.find("\r\n;" + key);
    if (at == std::string::npos) return "<no " + key + ">";
    const std::size_t from = at + 3 + key.size();
    return text.substr(from, text.find_first_of(" \r", from) - from);
}

// "hhh:mm:ss" in seconds.
int durationSeconds(const std::string& text) {
    int hours = 0, minutes = 0, seconds = 0;
    if (std::sscanf(text.c_str(), "%d:%d:%d", &hours, &minutes, &seconds) != 3) return -1;
    return hours * 3600 + minutes * 60 + seconds;
}

// Every row's time is its own: from 0 at the first, never going back.
void expectRisingTimes(const std::vector<LogRow>& rows) {
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().seconds, 0.0);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_GE(rows[i].seconds, rows[i - 1].seconds) << "row " << i << ": " << rows[i].cells;
    }
}

struct AutoRangeCase {
    const char* name;
    const char* values;
    // The host's measuring mode, none for the head's own (Power).
    const char* mode;
    // Any of these figures, with the unit, and the scale's full-scale label.
    std::vector<std::wstring> figures;
    std::wstring unit;
    std::wstring fullScale;
};

// The thermopile measures on AUTO (its ranges 30 W, 3 W and 300 mW): the figure, its prefix and
// the scale are those of the range the head reports being on, as on that range chosen by hand.
TEST(MeterFiguresProgram, OnAutoTheFigureIsWrittenAtTheRangeTheHeadIsOn) {
    const AutoRangeCase cases[] = {
        {"power", "constant:0.0123", nullptr, {L"12.3"}, L"mW", L"300"},
        {"energy", "list:0.0042,0.0051", "$MM 3", {L"4.2", L"5.1"}, L"mJ", L"300"},
    };
    for (const AutoRangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const fs::path runDir = dir.path() / "run";
        Meter meter(runDir, {"--head-values", c.values});
        ASSERT_TRUE(startMeasuring(meter)) << meter.process().output();
        if (c.mode != nullptr) {
            ASSERT_EQ(ask(runDir, c.mode).substr(0, 1), "*");
        }
        const auto shows = [&](const std::vector<std::wstring>& texts) {
            const bool figure = std::any_of(c.figures.begin(), c.figures.end(),
                                            [&](const std::wstring& f) { return showsText(texts, f); });
            return figure && showsText(texts, c.unit) && showsText(texts, c.fullScale);
        };
        const auto texts = waitForTexts(meter, shows);
        EXPECT_TRUE(shows(texts)) << describe(texts);
        EXPECT_EQ(meter.stop(), 0) << meter.process().output();
    }
}

// Above the full scale of its highest range the head can range no higher: the reading is over
// range. The label flashes, so it is looked for in the snapshots of a few seconds.
TEST(MeterFiguresProgram, OnAutoAReadingAboveTheHighestRangeIsOverRange) {
    testsupport::TempDir dir;
    Meter meter(dir.path() / "run", {"--head-values", "constant:2500"});
    ASSERT_TRUE(startMeasuring(meter)) << meter.process().output();
    const auto texts = waitForTexts(meter, [](const auto& shown) { return showsText(shown, L"OVER"); });
    EXPECT_TRUE(showsText(texts, L"OVER")) << describe(texts);
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

// A range chosen by hand holds what its full scale holds: a reading above it is over range, shown
// as OVER with the prefix of the range ("---- mW" on 300 mW), also after the head measured on AUTO.
// The pyroelectric power head's display scale is its own (3 × 10^n) on a range chosen by hand: it
// rises with the reading, which it holds.
TEST(MeterFiguresProgram, OnARangeChosenByHandAReadingAboveItsFullScaleIsOverRange) {
    const struct {
        const char* name;
        const char* head;
        const char* values;
        const char* range;
        std::vector<std::wstring> texts;
    } cases[] = {
        {"thermopile 2.5 W on 300 mW", "thermopile", "constant:2.5", "$WN 2", {L"OVER", L"mW", L"300"}},
        {"thermopile 12 W on 3 W", "thermopile", "constant:12", "$WN 1", {L"OVER", L"W", L"3"}},
        {"pyroelectric 8.78 W on 100 mW", "pyro-power", "constant:8.78", "$WN 2", {L"8.78", L"W", L"30"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const fs::path runDir = dir.path() / "run";
        Meter meter(runDir, {"--head", c.head, "--head-values", c.values});
        ASSERT_TRUE(startMeasuring(meter)) << meter.process().output();
        ASSERT_EQ(ask(runDir, c.range).substr(0, 1), "*");
        const auto shows = [&](const std::vector<std::wstring>& texts) {
            return std::all_of(c.texts.begin(), c.texts.end(), [&](const std::wstring& t) { return showsText(texts, t); });
        };
        const auto texts = waitForTexts(meter, shows);
        EXPECT_TRUE(shows(texts)) << describe(texts);
        EXPECT_EQ(meter.stop(), 0) << meter.process().output();
    }
}

// A reading above the full scale of a range chosen by hand is drawn as "----" at every redraw; the
// line on standard error that reports it is said once while the reading stays, not at every redraw
// (the OVER label flashes: it is seen to go and come back, redraws the figure's between).
TEST(MeterFiguresProgram, AReadingThatStaysAboveItsRangeIsReportedOnce) {
    testsupport::TempDir dir;
    const fs::path runDir = dir.path() / "run";
    Meter meter(runDir, {"--head", "thermopile", "--head-values", "constant:2.5"});
    ASSERT_TRUE(startMeasuring(meter)) << meter.process().output();
    ASSERT_EQ(ask(runDir, "$WN 2").substr(0, 1), "*");
    for (const bool over : {true, false, true}) {
        const auto texts = waitForTexts(meter, [&](const auto& t) { return showsText(t, L"OVER") == over; });
        ASSERT_EQ(showsText(texts, L"OVER"), over) << describe(texts);
    }
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
    const std::string output = meter.process().output();
    const std::string line = "format number value out of range";
    std::size_t said = 0;
    for (std::size_t at = output.find(line); at != std::string::npos; at = output.find(line, at + 1)) ++said;
    EXPECT_EQ(said, 1u) << output;
}

// The head sends a reading it cannot measure as a status word ("Over") without its time stamp:
// the meter gives it the time it came, on the clock of the stamped ones. A log after 3 seconds
// whose readings are all over range runs its 3 seconds, its rows' times rising from 0: one row a
// second (the interval a new EEPROM holds), the reading that meets the limit not written.
TEST(MeterFiguresProgram, ATimedLogOfOverRangeReadingsRunsItsTime) {
    testsupport::TempDir dir;
    const auto [box, text] =
        runLog(runFolderWithEeprom(dir.path() / "run", {{122, 1}}, {{134, 3}}), "list:Over");
    EXPECT_TRUE(showsText(box, L"Stopped after 00:00:03, as set")) << describe(box);
    const std::vector<LogRow> rows = rowsOf(text);
    EXPECT_EQ(rows.size(), 3u) << text;
    expectRisingTimes(rows);
    ASSERT_FALSE(rows.empty());
    EXPECT_GE(rows.back().seconds, 1.9);
    EXPECT_LT(rows.back().seconds, 3.0);
    EXPECT_EQ(blockValue(text, "Duration:"), "000:00:03");
    EXPECT_EQ(blockValue(text, "Total:"), std::to_string(rows.size()));
}

// A log by hand whose readings are now over range, now valid: every row has its own time, and the
// run's duration is that of its rows, within a second.
TEST(MeterFiguresProgram, AManualLogOfOverRangeAndValidReadingsKeepsEachRowsTime) {
    testsupport::TempDir dir;
    const auto [box, text] = runLog(runFolderWithEeprom(dir.path() / "run", {{122, 0}}),
                                    "list:Over,Over,Over,Over,Over,1.5,1.5,1.5,1.5,1.5", 4s);
    EXPECT_TRUE(showsText(box, L"Stopped with the Stop key")) << describe(box);
    const std::vector<LogRow> rows = rowsOf(text);
    EXPECT_GE(rows.size(), 40u) << text;
    expectRisingTimes(rows);
    ASSERT_FALSE(rows.empty());
    const int duration = durationSeconds(blockValue(text, "Duration:"));
    EXPECT_GE(duration, static_cast<int>(rows.back().seconds)) << text;
    EXPECT_LE(duration, rows.back().seconds + 1.0) << text;
}

// Two hundred readings of one value: their deviation is 0, in the file's block and in the box,
// as the rows give it.
TEST(MeterFiguresProgram, ReadingsOfOneValueDeviateByNothing) {
    testsupport::TempDir dir;
    const auto [box, text] =
        runLog(runFolderWithEeprom(dir.path() / "run", {{122, 2}}, {{130, 200}}), "constant:27.3");
    EXPECT_TRUE(showsText(box, L"Stopped at 200 readings, as set")) << describe(box);
    EXPECT_TRUE(showsText(box, L"Std. deviation: 0.000W")) << describe(box);
    EXPECT_EQ(blockValue(text, "Total:"), "200") << text;
    EXPECT_EQ(blockValue(text, "Average:"), "27.30W") << text;
    EXPECT_EQ(blockValue(text, "Std.Dev.:"), "0.000W") << text;
}

// A log set to stop at one reading names its count in the form of one, in the box and in the stop
// mode that the log display shows once the box is closed, in each language.
struct OneReadingCase {
    const char* name;
    Words words;
    std::wstring stopped;
    std::wstring stopMode;
};
class OneReadingLog : public testing::TestWithParam<OneReadingCase> {};

TEST_P(OneReadingLog, NamesItsCountInTheFormOfOne) {
    const OneReadingCase& c = GetParam();
    testsupport::TempDir dir;
    const fs::path runDir =
        runFolderWithEeprom(dir.path() / "run", {{58, c.words.language}, {122, 2}}, {{130, 1}});
    Meter meter(runDir, {"--head-values", "constant:27.3"});
    ASSERT_TRUE(startLog(meter, c.words)) << meter.process().output();
    const auto box = logFinishedBox(meter, 60s, c.words);
    EXPECT_TRUE(showsText(box, c.stopped)) << describe(box);
    meter.keys("SoftKey1\n");  // OK
    const auto display = waitForTexts(meter, [&](const auto& t) {
        return showsText(t, c.words.zoom) && !showsText(t, c.words.logFinished);
    });
    EXPECT_TRUE(showsText(display, c.stopMode)) << describe(display);
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

INSTANTIATE_TEST_SUITE_P(
    MeterFiguresProgram, OneReadingLog,
    testing::Values(OneReadingCase{"English", english, L"Stopped at 1 reading, as set", L"At 1 Reading"},
                    OneReadingCase{"Russian", russian, L"Остановлено на 1-м показании, как задано",
                                   // The reader takes a word of letters both alphabets draw
                                   // alike for Latin: "На" reads "Ha".
                                   L"Ha 1-м показании"}),
    [](const auto& info) { return std::string(info.param.name); });

// No figure of a log without a valid reading is there: a text of `texts` that ends in the unit
// would be a unit without its number (a deviation of 0.000W among blank minimum and maximum, say).
void expectNoFigure(const std::vector<std::wstring>& texts) {
    for (const std::wstring& text : texts) {
        EXPECT_TRUE(text.empty() || text.back() != L'W') << describe(texts);
    }
}

// The main menu's Files item, the eighth from Measure, on a meter started afresh.
bool openFiles(Meter& meter) {
    if (!startMeasuring(meter)) return false;
    meter.keys("SoftKey1\n");  // Menu
    if (!programtest::waitForText(meter, L"Log settings")) return false;
    meter.keys("Down\nDown\nDown\nDown\nDown\nDown\nDown\nEnter\n");
    return programtest::waitForText(meter, L"123456_01.txt");
}

// A log whose readings are all over range has no minimum, maximum, average nor deviation: each is
// blank in the box, in the file's block and on the files screen, the deviation as the others.
TEST(MeterFiguresProgram, ALogOfOnlyOverRangeReadingsHasNoDeviation) {
    testsupport::TempDir dir;
    const fs::path runDir = runFolderWithEeprom(dir.path() / "run", {{122, 2}}, {{130, 20}});
    const auto [box, text] = runLog(runDir, "list:Over");
    EXPECT_TRUE(showsText(box, L"Stopped at 20 readings, as set")) << describe(box);
    EXPECT_TRUE(showsText(box, L"Std. deviation:")) << describe(box);
    expectNoFigure(box);
    EXPECT_EQ(blockValue(text, "Overrange:"), "20") << text;
    EXPECT_EQ(blockValue(text, "Min:"), "") << text;
    EXPECT_EQ(blockValue(text, "Std.Dev.:"), "") << text;

    Meter meter(runDir, {"--head-values", "list:Over"});
    ASSERT_TRUE(openFiles(meter)) << meter.process().output();
    const auto files = waitForTexts(meter, [](const auto& t) { return showsText(t, L"Logged 20 Readings"); });
    EXPECT_TRUE(showsText(files, L"Logged 20 Readings")) << describe(files);
    expectNoFigure(files);
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

// The "Log finished" box closed with OK: the texts of the log display beneath it.
std::vector<std::wstring> closeLogFinishedBox(Meter& meter) {
    meter.keys("SoftKey1\n");  // OK
    return waitForTexts(meter, [](const auto& t) { return showsText(t, L"Start") && !showsText(t, L"Log finished"); });
}

// An ended log display holds one reading in its number, its bar and its zoom: with readings
// alternating 2 W and 8 W, Zoom shows a fifth of the 30 W scale (6 W) around the number shown.
TEST(MeterFiguresProgram, TheEndedLogDisplayHoldsOneReadingInItsNumberAndItsZoom) {
    testsupport::TempDir dir;
    const fs::path runDir = runFolderWithEeprom(dir.path() / "run", {{122, 2}}, {{130, 20}});
    Meter meter(runDir, {"--head-values", "list:2,8"});
    ASSERT_TRUE(startLog(meter)) << meter.process().output();
    const auto box = logFinishedBox(meter);
    ASSERT_TRUE(showsText(box, L"Log finished")) << describe(box);
    const auto ended = closeLogFinishedBox(meter);
    const bool two = showsText(ended, L"2.00");
    ASSERT_NE(two, showsText(ended, L"8.00")) << describe(ended);
    const std::vector<std::wstring> window = two ? std::vector<std::wstring>{L"-1", L"5"} : std::vector<std::wstring>{L"5", L"11"};
    meter.keys("SoftKey3\n");  // Zoom
    const auto zoomed = waitForTexts(meter, [&](const auto& t) {
        return std::all_of(window.begin(), window.end(), [&](const std::wstring& label) { return showsText(t, label); });
    });
    for (const std::wstring& label : window) EXPECT_TRUE(showsText(zoomed, label)) << describe(zoomed);
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

// A way a log ends: the EEPROM's log settings for it (stop mode at byte 122, one of N readings or
// their average at 124 to 128, count at 130, duration at 134, interval at 138), and what ends it
// once ten rows are logged: the Stop key, or a word of the host.
struct LogEndCase {
    const char* name;
    std::vector<std::pair<int, std::uint32_t>> shortWords;
    std::vector<std::pair<int, std::uint32_t>> longWords;
    bool byStopKey = false;
    const char* hostWord = nullptr;
};
void PrintTo(const LogEndCase& c, std::ostream* out) { *out << c.name; }

// The statistics of the values of a log's rows, the deviation the sample deviation; none of a
// figure the rows do not give.
struct RowStatistics {
    std::optional<double> minimum, maximum, mean, deviation, overRange;
};
RowStatistics statisticsOf(const std::vector<LogRow>& rows) {
    std::vector<double> values;
    double overRange = 0;
    for (const LogRow& row : rows) {
        char* end = nullptr;
        const double value = std::strtod(row.cells.c_str(), &end);
        if (end == row.cells.c_str()) {
            ++overRange;
        } else {
            values.push_back(value);
        }
    }
    RowStatistics statistics;
    statistics.overRange = overRange;
    if (values.empty()) return statistics;
    statistics.minimum = *std::min_element(values.begin(), values.end());
    statistics.maximum = *std::max_element(values.begin(), values.end());
    double sum = 0;
    for (double value : values) sum += value;
    const double mean = sum / static_cast<double>(values.size());
    statistics.mean = mean;
    if (values.size() < 2) return statistics;
    double squares = 0;
    for (double value : values) squares += (value - mean) * (value - mean);
    statistics.deviation = std::sqrt(squares / static_cast<double>(values.size() - 1));
    return statistics;
}

// A statistic as the numeric display, the "Log finished" box and the file's block label it, and
// the figure of the rows it is.
struct StatisticsLine {
    std::wstring label;
    std::wstring boxLabel;
    std::string blockKey;
    std::optional<double> RowStatistics::*ofRows;
};
const StatisticsLine statisticsLines[] = {
    {L"Maximum", L"Maximum:", "Max:", &RowStatistics::maximum},
    {L"Minimum", L"Minimum:", "Min:", &RowStatistics::minimum},
    {L"Average", L"Average:", "Average:", &RowStatistics::mean},
    {L"Std. deviation", L"Std. deviation:", "Std.Dev.:", &RowStatistics::deviation},
    {L"Over range", L"Number of overrange:", "Overrange:", &RowStatistics::overRange},
};

// A figure as the screen or the file's block writes it ("909.2mW", "4.800W", "0") in watts; none
// for a blank or anything else. The numeric display writes its figures at the range's places where
// the block writes four digits: the values are compared, not the texts.
std::optional<double> watts(const std::wstring& text) {
    boost::wsmatch match;
    if (!boost::regex_match(text, match, boost::wregex(L"([0-9]+(?:\\.[0-9]+)?)(m|\u00B5|k)?W?"))) return std::nullopt;
    const double scale = match[2] == L"m" ? 1e-3 : match[2] == L"k" ? 1e3 : match[2].matched ? 1e-6 : 1.0;
    return std::wcstod(match[1].str().c_str(), nullptr) * scale;
}

// The figure after `label` on the numeric display.
std::optional<double> statisticsFigure(const std::vector<std::wstring>& texts, const std::wstring& label) {
    return watts(programtest::after(texts, label));
}

std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The reading of the numeric display: on the 30 W range, the one figure with two places and no
// unit (the statistics carry theirs).
std::wstring numericReading(const std::vector<std::wstring>& texts) {
    const boost::wregex reading(L"[0-9]+\\.[0-9]{2}");
    const auto found = std::find_if(texts.begin(), texts.end(),
                                    [&](const std::wstring& text) { return boost::regex_match(text, reading); });
    return found == texts.end() ? std::wstring() : *found;
}

// The figure the "Log finished" box writes after `label`: in the label's text or the next one
// (the reader joins them where they stand close), blank for none (what follows is then no
// figure), or "<no label>".
std::wstring boxFigure(const std::vector<std::wstring>& box, const std::wstring& label) {
    const auto line = std::find_if(box.begin(), box.end(), [&](const std::wstring& text) {
        return text.rfind(label, 0) == 0;
    });
    if (line == box.end()) return L"<no " + label + L">";
    const std::size_t joined = line->find_first_not_of(L' ', label.size());
    if (joined != std::wstring::npos) return line->substr(joined);
    const boost::wregex figure(L"-?[0-9]+(?:\\.[0-9]+)?(?:[pn\u00B5mk]?W)?");
    const auto next = std::next(line);
    return next != box.end() && boost::regex_match(*next, figure) ? *next : std::wstring();
}

// The box writes each figure as the file's block does, and the block's figures are those of the
// file's rows.
void expectTheFiguresOfTheRows(const std::vector<std::wstring>& box, const std::string& text) {
    const std::vector<LogRow> rows = rowsOf(text);
    const RowStatistics ofRows = statisticsOf(rows);
    EXPECT_EQ(blockValue(text, "Total:"), std::to_string(rows.size())) << text;
    EXPECT_EQ(boxFigure(box, L"Total readings:"), std::to_wstring(rows.size())) << describe(box);
    for (const StatisticsLine& line : statisticsLines) {
        const std::string block = blockValue(text, line.blockKey);
        EXPECT_EQ(boxFigure(box, line.boxLabel), wide(block)) << line.blockKey << block << " " << describe(box);
        const std::optional<double> logged = watts(wide(block));
        const std::optional<double> expected = ofRows.*(line.ofRows);
        ASSERT_EQ(logged.has_value(), expected.has_value()) << line.blockKey << block << "\n" << text;
        if (expected) {
            // Four significant digits.
            EXPECT_NEAR(*logged, *expected, std::abs(*expected) * 1e-3) << line.blockKey << block << "\n" << text;
        }
    }
}

// The host's stream of readings gives `count` readings. The head sends twenty a second and the
// screens refresh twice a second: a display beneath the box has refreshed by the twentieth.
bool readingsStreamed(const fs::path& runDir, int count) {
    const auto usb = testsupport::HostClient::connectSocket(runDir / "usb");
    const auto stream = testsupport::HostClient::connectSocket(runDir / "usb-stream");
    if (!usb || !stream || !usb->write("$CS 2\r\n") || !usb->readLine(10s)) return false;
    for (int i = 0; i < count; ++i) {
        if (!stream->readPacket(10s)) return false;
    }
    return true;
}

// However a log ends, the "Log finished" box writes the statistics of the file's rows as the file's
// block writes them, and the ended numeric display holds the reading of the file's last row and
// those statistics: the head's readings climb 0.1 W a reading, so a reading the meter took after
// the last logged one, or a statistic that counts one, shows as another figure. A host that
// restarts the head sends the meter to the live numeric display, the box over it while that
// display measures afresh.
class EndedLogDisplay : public testing::TestWithParam<LogEndCase> {};

TEST_P(EndedLogDisplay, HoldsTheLastRowAndTheStatisticsOfTheRows) {
    const LogEndCase& c = GetParam();
    testsupport::TempDir dir;
    const fs::path runDir = numericDisplayRunFolder(dir.path() / "run", c.shortWords, c.longWords);
    Meter meter(runDir, {"--head-values", "ramp:4:28:241"});
    ASSERT_TRUE(startMeasuring(meter)) << meter.process().output();
    if (c.hostWord != nullptr) {
        // A clock before the head's calibration dates: the head taken up again leads straight to
        // the measurement screen.
        ASSERT_EQ(ask(runDir, "$CD 01/01/2012"), "*");
    }
    ASSERT_TRUE(startLogFromMeasuring(meter)) << meter.process().output();
    if (c.byStopKey || c.hostWord != nullptr) {
        const auto tenLogged = [](const std::vector<std::wstring>& texts) {
            return std::any_of(texts.begin(), texts.end(), [](const std::wstring& text) {
                return text.rfind(L"Readings: ", 0) == 0 && text.size() > 11;
            });
        };
        const auto running = waitForTexts(meter, tenLogged);
        ASSERT_TRUE(tenLogged(running)) << describe(running);
        if (c.byStopKey) {
            meter.keys("SoftKey1\n");  // Stop
        } else {
            ASSERT_EQ(ask(runDir, c.hostWord), "*");
        }
    }
    ASSERT_TRUE(showsText(logFinishedBox(meter), L"Log finished"));
    if (c.hostWord != nullptr) {
        ASSERT_TRUE(readingsStreamed(runDir, 20)) << meter.process().output();
    }
    const std::vector<std::wstring> box = logFinishedBox(meter);
    ASSERT_TRUE(showsText(box, L"Log finished")) << describe(box);
    const std::string text = fileText(firstLogFile(runDir));
    const std::vector<LogRow> rows = rowsOf(text);
    ASSERT_FALSE(rows.empty()) << text;
    expectTheFiguresOfTheRows(box, text);
    if (c.hostWord != nullptr) {
        EXPECT_EQ(meter.stop(), 0) << meter.process().output();
        return;
    }

    meter.keys("SoftKey1\n");  // OK
    std::optional<PngImage> shown = meter.waitForScreen([](const PngImage& image) {
        return showsText(textsOf(image), L"Start") && !showsText(textsOf(image), L"Log finished");
    });
    ASSERT_TRUE(shown);
    const std::vector<std::wstring> texts = textsOf(*shown);
    const std::wstring held = numericReading(texts);
    ASSERT_FALSE(held.empty()) << describe(texts);
    EXPECT_NEAR(std::wcstod(held.c_str(), nullptr), std::atof(rows.back().cells.c_str()), 0.006)
        << describe({held}) << ", the last row " << rows.back().cells;
    for (const StatisticsLine& line : statisticsLines) {
        const std::optional<double> shownFigure = statisticsFigure(texts, line.label);
        const std::optional<double> logged = watts(wide(blockValue(text, line.blockKey)));
        ASSERT_EQ(shownFigure.has_value(), logged.has_value()) << line.blockKey << " " << describe(texts);
        if (logged) {
            EXPECT_NEAR(*shownFigure, *logged, std::abs(*logged) * 1e-3)
                << line.blockKey << blockValue(text, line.blockKey) << " " << describe(texts);
        }
    }
    EXPECT_TRUE(showsText(texts, L"Readings: " + wide(blockValue(text, "Total:")))) << describe(texts);
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

INSTANTIATE_TEST_SUITE_P(
    MeterFiguresProgram, EndedLogDisplay,
    testing::Values(LogEndCase{"CountOfOne", {{122, 2}}, {{130, 1}}},
                    LogEndCase{"CountOfThirtyOne", {{122, 2}}, {{130, 31}}},
                    LogEndCase{"TimeOfTwoSeconds", {{122, 1}}, {{134, 2}, {138, 0}}},
                    LogEndCase{"StopKey", {{122, 0}}, {}, true},
                    // The average of each ten readings.
                    LogEndCase{"CountOfSevenAverages", {{122, 2}, {124, 2}, {126, 2}, {128, 10}}, {{130, 7}}},
                    LogEndCase{"AveragesUntilTheHostRestartsTheHead",
                               {{122, 0}, {124, 2}, {126, 2}, {128, 10}}, {}, false, "$RE 1"}),
    [](const auto& info) { return std::string(info.param.name); });

// A host that sends the meter off the log display while the run's "Log finished" box is up, or
// while the run lasts, takes the box along: it comes over the screen the meter goes to, until OK
// closes it and shows that screen. The box is the run's, with its reason and its readings.
struct BoxOverNextScreenCase {
    const char* name;
    // The log settings in the EEPROM: by hand, or after 2 s storing every reading.
    std::vector<std::pair<int, std::uint32_t>> shortWords;
    std::vector<std::pair<int, std::uint32_t>> longWords;
    const char* hostWord;
    const char* hostReply;
    // A line of the meter's output that stands a second time once the meter has left the log
    // display (the head identified again); none where the host's reply comes after the change.
    const char* leftLine;
    const wchar_t* reason;
    // A text of the screen the box comes over, seen once OK closed it.
    const wchar_t* beneath;
};

class LogBoxOverNextScreen : public testing::TestWithParam<BoxOverNextScreenCase> {};

TEST_P(LogBoxOverNextScreen, StaysUntilOkAndShowsTheRunsFigures) {
    const BoxOverNextScreenCase& c = GetParam();
    testsupport::TempDir dir;
    const fs::path runDir = runFolderWithEeprom(dir.path() / "run", c.shortWords, c.longWords);
    Meter meter(runDir, {"--head-values", "ramp:4:28:241"});
    ASSERT_TRUE(startLog(meter)) << meter.process().output();
    // The log display's count of readings, on its bottom line: the box leaves it in sight.
    const auto underLogDisplay = [](const std::vector<std::wstring>& texts) {
        return std::any_of(texts.begin(), texts.end(), [](const std::wstring& text) {
            return text.rfind(L"Readings: ", 0) == 0;
        });
    };
    const auto logged = [&](const std::vector<std::wstring>& texts) {
        return showsText(texts, L"Log finished") ||
               (underLogDisplay(texts) && !showsText(texts, L"Readings: 0"));
    };
    const auto running = waitForTexts(meter, logged);
    ASSERT_TRUE(logged(running)) << describe(running);
    if (!c.longWords.empty()) {
        // The run ends by its time, its box over the log display, before the host comes.
        const auto ended = logFinishedBox(meter);
        ASSERT_TRUE(showsText(ended, c.reason)) << describe(ended);
    }
    ASSERT_EQ(ask(runDir, c.hostWord), c.hostReply);
    if (c.leftLine != nullptr) {
        ASSERT_TRUE(meter.waitForOutputCount(c.leftLine, 2)) << meter.process().output();
    }

    // The display takes the next screen up a moment after the host's reply: the box counts once
    // the log display is no longer beneath it.
    const auto overNext = [&](const std::vector<std::wstring>& t) {
        return showsText(t, L"Log finished") && showsText(t, c.reason) && !underLogDisplay(t);
    };
    const auto box = waitForTexts(meter, overNext);
    ASSERT_TRUE(overNext(box)) << describe(box);
    const std::string text = fileText(firstLogFile(runDir));
    EXPECT_TRUE(showsText(box, L"Total readings: " + wide(blockValue(text, "Total:"))))
        << describe(box);
    expectTheFiguresOfTheRows(box, text);

    meter.keys("SoftKey1\n");  // OK
    const auto beneath = waitForTexts(meter, [&](const auto& t) {
        return showsText(t, c.beneath) && !showsText(t, L"Log finished");
    });
    EXPECT_TRUE(showsText(beneath, c.beneath) && !showsText(beneath, L"Log finished"))
        << describe(beneath);
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

INSTANTIATE_TEST_SUITE_P(
    MeterFiguresProgram, LogBoxOverNextScreen,
    testing::Values(
        BoxOverNextScreenCase{"RestartedHeadEndsTheRun", {{122, 0}}, {}, "$RE 1", "*", "Head info:",
                              L"The host restarted the head", L"Calibration Due"},
        BoxOverNextScreenCase{"RestartedHeadAfterTheRunEnded", {{122, 1}}, {{134, 2}, {138, 0}},
                              "$RE 1", "*", "Head info:", L"Stopped after 00:00:02, as set",
                              L"Calibration Due"},
        BoxOverNextScreenCase{"InstrumentSettingsAfterTheRunEnded", {{122, 1}}, {{134, 2}, {138, 0}},
                              "$MM 1", "*1", nullptr, L"Stopped after 00:00:02, as set",
                              L"Instrument Settings"}),
    [](const auto& info) { return std::string(info.param.name); });

// The numeric screen writes its deviation as the log's box does, four digits at its own prefix:
// readings alternating 27.30 W and 27.31 W on the 30 W range, chosen by the host, deviate by some
// 5 mW, where the range's prefix would leave one digit ("0.005W").
TEST(MeterFiguresProgram, TheNumericScreenWritesTheDeviationAtItsOwnPrefix) {
    testsupport::TempDir dir;
    const fs::path runDir = runFolderWithEeprom(dir.path() / "run", {{54, 3}});
    Meter meter(runDir, {"--head-values", "list:27.3,27.31"});
    ASSERT_TRUE(startMeasuring(meter)) << meter.process().output();
    ASSERT_EQ(ask(runDir, "$WN 0").substr(0, 1), "*");
    // Both values counted.
    const auto numeric = waitForTexts(meter, [](const auto& t) {
        return programtest::after(t, L"Maximum") == L"27.31W" && programtest::after(t, L"Minimum") == L"27.30W";
    });
    ASSERT_EQ(programtest::after(numeric, L"Maximum"), L"27.31W") << describe(numeric);
    const std::wstring deviation = programtest::after(numeric, L"Std. deviation");
    EXPECT_TRUE(boost::regex_match(deviation, boost::wregex(L"[1-9]\\.[0-9]{3}mW"))) << describe(numeric);
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

// One reading has no deviation: a log of one reading leaves it blank in the box, in the file's
// block and on the numeric display, as a log without a valid reading does.
TEST(MeterFiguresProgram, ALogOfOneReadingHasNoDeviation) {
    testsupport::TempDir dir;
    const fs::path runDir = runFolderWithEeprom(dir.path() / "run", {{54, 3}, {122, 2}}, {{130, 1}});
    Meter meter(runDir, {"--head-values", "constant:27.3"});
    ASSERT_TRUE(startLog(meter)) << meter.process().output();
    const auto box = logFinishedBox(meter);
    EXPECT_TRUE(showsText(box, L"Std. deviation:")) << describe(box);
    const auto display = closeLogFinishedBox(meter);
    ASSERT_TRUE(showsText(display, L"Std. deviation")) << describe(display);
    // The reading, maximum, minimum and average read "27.30W": a "0.000W" is the deviation.
    EXPECT_FALSE(showsText(display, L"0.000W")) << describe(display);
    EXPECT_EQ(blockValue(fileText(firstLogFile(runDir)), "Std.Dev.:"), "");
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

// A constant beam deviates by nothing, also where a log stores averages of unequal numbers of
// its readings: the averages of equal readings are that reading to its last bit, whatever their
// number, so every row, the average and the deviation (0) are the constant's, in the box, the
// file's block and the numeric display beneath the box. The average of each N readings, where
// every (N+1)th reading is over range: of N+1 groups, one averages N valid readings and the others
// N-1 (N chosen so that the two plain sums over their counts differ in their last bit); or the
// average of each second, whose counts of readings follow the head's pace.
struct ConstantLogCase {
    const char* name;
    const char* values;
    // The row's cell and the box's average, as the meter writes them.
    const char* row;
    const wchar_t* average;
    std::vector<std::pair<int, std::uint32_t>> shortWords;
    std::vector<std::pair<int, std::uint32_t>> longWords;
};
void PrintTo(const ConstantLogCase& c, std::ostream* out) { *out << c.name; }

// The log settings of groups of `size` readings, averaged, size + 1 of them.
ConstantLogCase averagesOfGroups(const char* name, const std::string& value, int size, const char* row,
                                 const wchar_t* average) {
    static std::vector<std::string> lists;  // the cases' value texts live as long as the table
    std::string values = "list:";
    for (int i = 0; i < size; ++i) values += value + ",";
    lists.push_back(values + "Over");
    return {name, lists.back().c_str(), row, average,
            {{122, 2}, {124, 2}, {126, 2}, {128, static_cast<std::uint32_t>(size)}},
            {{130, static_cast<std::uint32_t>(size + 1)}}};
}

class ConstantLog : public testing::TestWithParam<ConstantLogCase> {};

TEST_P(ConstantLog, DeviatesByZero) {
    const ConstantLogCase& c = GetParam();
    testsupport::TempDir dir;
    const fs::path runDir = numericDisplayRunFolder(dir.path() / "run", c.shortWords, c.longWords);
    Meter meter(runDir, {"--head-values", c.values});
    ASSERT_TRUE(startLog(meter)) << meter.process().output();
    const std::vector<std::wstring> box = logFinishedBox(meter);
    ASSERT_TRUE(showsText(box, L"Log finished")) << describe(box);
    const std::string text = fileText(firstLogFile(runDir));
    const std::vector<LogRow> rows = rowsOf(text);
    ASSERT_GE(rows.size(), 3u) << text;
    for (const LogRow& row : rows) EXPECT_EQ(row.cells, std::string(" ") + c.row + " \t\r") << text;
    EXPECT_EQ(wide(blockValue(text, "Average:")), c.average) << text;
    EXPECT_EQ(blockValue(text, "Std.Dev.:"), "0.000W") << text;
    EXPECT_EQ(boxFigure(box, L"Average:"), c.average) << describe(box);
    EXPECT_EQ(boxFigure(box, L"Std. deviation:"), L"0.000W") << describe(box);
    const auto display = closeLogFinishedBox(meter);
    EXPECT_EQ(programtest::after(display, L"Std. deviation"), L"0.000W") << describe(display);
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

INSTANTIATE_TEST_SUITE_P(
    MeterFiguresProgram, ConstantLog,
    testing::Values(averagesOfGroups("NinePointEightInTens", "9.856", 10, "9.856e+00", L"9.856W"),
                    averagesOfGroups("TwentySevenInSevens", "27.3", 7, "2.730e+01", L"27.30W"),
                    // After 4 seconds, the average of each second.
                    ConstantLogCase{"TwentySevenEachSecond", "constant:27.3", "2.730e+01", L"27.30W",
                                    {{122, 1}, {124, 3}, {126, 2}}, {{134, 4}, {138, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A log after a time that keeps every reading (its interval 00:00:00, as the log settings stored
// it) keeps every reading after a restart as well: 2 seconds of the head's twenty a second.
TEST(MeterFiguresProgram, AnIntervalOfNoTimeIsKeptAcrossARestart) {
    testsupport::TempDir dir;
    const auto [box, text] = runLog(
        runFolderWithEeprom(dir.path() / "run", {{122, 1}}, {{134, 2}, {138, 0}}), "constant:1.5");
    EXPECT_TRUE(showsText(box, L"Stopped after 00:00:02, as set")) << describe(box);
    EXPECT_GE(rowsOf(text).size(), 30u) << text;
}

// A card pulled out during a run ends it within about a second, also where the run writes a row
// only once an hour (a log after two hours, a reading an hour): the box says the disk is missing
// long before the next row is due. The card goes once the run is seconds old, its first row
// written and flushed.
TEST(MeterFiguresProgram, APulledCardEndsARunOfHourlyRowsAtOnce) {
    testsupport::TempDir dir;
    const fs::path runDir =
        runFolderWithEeprom(dir.path() / "run", {{122, 1}, {124, 3}}, {{134, 7200}, {138, 3600}});
    Meter meter(runDir, {"--head-values", "constant:1.5"});
    ASSERT_TRUE(startLog(meter)) << meter.process().output();
    const auto under = [](const auto& t) { return showsText(t, L"Readings: 1") && showsText(t, L"000:00:03"); };
    const auto running = waitForTexts(meter, under);
    ASSERT_TRUE(under(running)) << describe(running);
    fs::remove_all(runDir / "Removable Disk");
    const auto box = logFinishedBox(meter, 30s);
    EXPECT_TRUE(showsText(box, L"No log disk")) << describe(box);
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

// The box of a run whose file could not be made names no file and counts no reading, and no
// figure of it is a unit without its number.
void expectNoLogInTheBox(const std::vector<std::wstring>& box) {
    EXPECT_TRUE(showsText(box, L"Total readings: 0")) << describe(box);
    for (const std::wstring& text : box) {
        EXPECT_EQ(text.find(L"Log Files"), std::wstring::npos) << describe(box);
        EXPECT_EQ(text.find(L"Logged readings to"), std::wstring::npos) << describe(box);
        EXPECT_NE(text, L"W") << describe(box);
    }
}

// A log folder that takes no new file: the second run's box says so, with no file and no readings
// (not the first run's).
TEST(MeterFiguresProgram, ALogFileThatCannotBeMadeIsNamedInTheBoxWithNoReadings) {
    testsupport::TempDir dir;
    const fs::path runDir = runFolderWithEeprom(dir.path() / "run", {{122, 0}});
    Meter meter(runDir, {"--head-values", "constant:1.5"});
    ASSERT_TRUE(startLog(meter)) << meter.process().output();
    std::this_thread::sleep_for(2s);
    meter.keys("SoftKey1\n");  // Stop
    ASSERT_TRUE(showsText(logFinishedBox(meter), L"Stopped with the Stop key"));
    meter.keys("SoftKey1\n");  // OK
    ASSERT_TRUE(showsText(waitForTexts(meter, [](const auto& t) { return showsText(t, L"Start"); }), L"Start"));
    const fs::path folder = runDir / "Removable Disk" / "Log Files";
    fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    meter.keys("SoftKey1\n");  // Start
    const auto box = logFinishedBox(meter);
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_TRUE(showsText(box, L"Cannot create the log file: access denied")) << describe(box);
    expectNoLogInTheBox(box);
    EXPECT_FALSE(fs::exists(folder / "123456_02.txt"));
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

}  // namespace
