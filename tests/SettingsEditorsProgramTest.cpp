// The editors of the settings screens as a user meets them in the program: what Enter sets is what
// the editor showed, and a value the meter cannot take is refused where the user sees it, never
// changed or dropped behind the user's back. Keys on standard input, the host on the USB socket,
// and the screen read back as text from the snapshots the meter saves on SIGUSR2.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/HeadlessMeter.h"
#include "tests/MeterScreenText.h"
#include "testsupport/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using programtest::after;
using programtest::ask;
using programtest::describe;
using programtest::showsText;
using programtest::waitForText;
using programtest::waitForTexts;
using Meter = programtest::HeadlessMeter;

// A run folder whose EEPROM holds hardware type 2 and the given 16- and 32-bit words (the log
// settings: stop mode at byte 122, count at 130, duration at 134, interval at 138).
fs::path runFolderWithEeprom(const fs::path& runDir, const std::vector<std::pair<int, std::uint32_t>>& shortWords,
                             const std::vector<std::pair<int, std::uint32_t>>& longWords) {
    fs::create_directories(runDir);
    std::string eeprom(2048, '\xFF');
    const auto put = [&](int address, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) eeprom[static_cast<std::size_t>(address + i)] = static_cast<char>(value >> (8 * i));
    };
    put(8, 2, 2);
    for (const auto& [address, value] : shortWords) put(address, value, 2);
    for (const auto& [address, value] : longWords) put(address, value, 4);
    std::ofstream(runDir / "eeprom.bin", std::ios::binary) << eeprom;
    return runDir;
}

// Log settings, the seventh item of the main menu.
bool openLogSettings(Meter& meter) {
    if (!meter.toMainMenu()) return false;
    meter.keys("Down\nDown\nDown\nDown\nDown\nDown\nEnter\n");
    return waitForText(meter, L"Start");
}

// The keys go one after the other: a refused Enter leaves its editor open, so the keys after it
// edit on; an Enter that closed the editor would send them to the screen beneath.
struct LimitEdit {
    const char* name;
    std::vector<std::pair<int, std::uint32_t>> limits;
    // The soft keys that open the editor, and its title.
    const char* open;
    std::wstring title;
    // From the editor's first field: Left goes round to the seconds.
    const char* keys;
    // The row once the editor has closed.
    std::wstring row;
    // What the row never shows: the value the refused Enter would have set or made of it.
    std::wstring dropped;
};

void PrintTo(const LimitEdit& edit, std::ostream* out) { *out << edit.name; }

class LogLimitEditor : public testing::TestWithParam<LimitEdit> {};

// A time of 00:00:00 and an interval longer than the time are refused while the editor shows them:
// Enter sets nothing and the editor stays open with them, so the user changes them to what is
// taken; the row then shows exactly that.
TEST_P(LogLimitEditor, RefusesWhatTheLogCannotRunWithAndSetsWhatItShows) {
    const LimitEdit& edit = GetParam();
    testsupport::TempDir dir;
    const fs::path runDir = runFolderWithEeprom(dir.path() / "run", {{122, 1}}, edit.limits);
    Meter meter(runDir);
    ASSERT_TRUE(openLogSettings(meter)) << meter.process().output();
    meter.keys(edit.open);
    ASSERT_TRUE(waitForText(meter, edit.title));
    meter.keys(edit.keys);
    const auto closed = [&](const std::vector<std::wstring>& t) { return !showsText(t, edit.title) && showsText(t, L"Log Settings"); };
    const auto texts = waitForTexts(meter, closed);
    ASSERT_TRUE(closed(texts)) << describe(texts);
    EXPECT_TRUE(showsText(texts, edit.row)) << describe(texts);
    EXPECT_FALSE(showsText(texts, edit.dropped)) << describe(texts);
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

const LimitEdit limitEdits[] = {
    {"TimeOfNoTime", {{134, 1}, {138, 0}}, "SoftKey3\n", L"Log for (h:m:s)",
     "Left\nDown\nEnter\nUp\nUp\nEnter\n", L"000:00:02", L"000:01:00"},
    {"TimeShorterThanTheInterval", {{134, 10}, {138, 5}}, "SoftKey3\n", L"Log for (h:m:s)",
     "Left\nDown\nDown\nDown\nDown\nDown\nDown\nEnter\nUp\nUp\nEnter\n", L"000:00:06", L"000:00:04"},
    {"IntervalLongerThanTheTime", {{134, 10}, {138, 10}}, "SoftKey4\nSoftKey2\n", L"Store every (h:m:s)",
     "Left\nUp\nEnter\nDown\nDown\nEnter\n", L"00:00:09", L"00:00:01"},
};

INSTANTIATE_TEST_SUITE_P(SettingsEditorsProgram, LogLimitEditor, testing::ValuesIn(limitEdits),
                         [](const auto& info) { return std::string(info.param.name); });

// The count of a log after a number of readings never goes below one reading: Down on the last
// digit of 1 keeps 1, and the count the row shows is the one the log stops at.
TEST(SettingsEditorsProgram, TheCountTheRowShowsIsTheOneTheLogStopsAt) {
    testsupport::TempDir dir;
    const fs::path runDir = runFolderWithEeprom(dir.path() / "run", {{122, 2}}, {{130, 1}});
    Meter meter(runDir, {"--head-values", "constant:1.5"});
    ASSERT_TRUE(openLogSettings(meter)) << meter.process().output();
    meter.keys("SoftKey3\n");
    ASSERT_TRUE(waitForText(meter, L"Number of readings"));
    meter.keys("Left\nDown\nEnter\n");
    const auto closed = [](const std::vector<std::wstring>& t) {
        return !showsText(t, L"Number of readings") && showsText(t, L"Log Settings");
    };
    const auto settings = waitForTexts(meter, closed);
    ASSERT_TRUE(closed(settings)) << describe(settings);
    EXPECT_EQ(after(settings, L"Readings:"), L"1") << describe(settings);
    meter.keys("SoftKey1\n");  // Start
    const auto box = waitForTexts(meter, [](const auto& t) { return showsText(t, L"Log finished"); });
    EXPECT_TRUE(showsText(box, L"Stopped at 1 reading, as set")) << describe(box);
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

struct CountStep {
    const char* name;
    // In the editor opened on 0010000, its cursor on the millions; then Enter.
    const char* keys;
    // The count the row shows once Enter has set it.
    std::wstring set;
};

void PrintTo(const CountStep& step, std::ostream* out) { *out << step.name; }

class CountDigits : public testing::TestWithParam<CountStep> {};

// The digits of the log's count stop at its ends (1 to 1000000 readings): Down never raises the
// count nor Up lowers it, and a step that could only pass an end gives that end.
TEST_P(CountDigits, StopAtTheEndsOfTheCount) {
    const CountStep& step = GetParam();
    testsupport::TempDir dir;
    const fs::path runDir = runFolderWithEeprom(dir.path() / "run", {{122, 2}}, {{130, 10000}});
    Meter meter(runDir);
    ASSERT_TRUE(openLogSettings(meter)) << meter.process().output();
    meter.keys("SoftKey3\n");
    ASSERT_TRUE(waitForText(meter, L"Number of readings"));
    meter.keys(std::string(step.keys) + "Enter\n");
    const auto closed = [](const std::vector<std::wstring>& t) {
        return !showsText(t, L"Number of readings") && showsText(t, L"Log Settings");
    };
    const auto settings = waitForTexts(meter, closed);
    ASSERT_TRUE(closed(settings)) << describe(settings);
    EXPECT_EQ(after(settings, L"Readings:"), step.set) << describe(settings);
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

const CountStep countSteps[] = {
    {"DownOnTheLeadingOneStopsAtOneReading", "Right\nRight\nDown\n", L"1"},
    {"DownOnAZeroChangesNothing", "Right\nDown\n", L"10000"},
    {"UpOnANineNeverGoesRound", "Right\nRight\nRight\nUp\nUp\nUp\nUp\nUp\nUp\nUp\nUp\nUp\nUp\n", L"19000"},
    {"UpOnTheMillionsStopsAtTheMost", "Up\n", L"1000000"},
};

INSTANTIATE_TEST_SUITE_P(SettingsEditorsProgram, CountDigits, testing::ValuesIn(countSteps),
                         [](const auto& info) { return std::string(info.param.name); });

struct DateEdit {
    const char* name;
    const char* clock;
    // From the month, the editor's first field (then the day's two digits and the year's last two).
    const char* keys;
    const char* set;
};

void PrintTo(const DateEdit& edit, std::ostream* out) { *out << edit.name; }

class DateEditor : public testing::TestWithParam<DateEdit> {};

// A month or year changed in the date editor holds the day within the month's length (the last
// day where the clock's day is beyond it), and Enter sets that date.
TEST_P(DateEditor, HoldsTheDayWithinTheMonthAndSetsIt) {
    const DateEdit& edit = GetParam();
    testsupport::TempDir dir;
    const fs::path runDir = dir.path() / "run";
    Meter meter(runDir);
    ASSERT_TRUE(meter.toMainMenu()) << meter.process().output();
    ASSERT_EQ(ask(runDir, std::string("$CD ") + edit.clock), "*");
    meter.keys("Down\nDown\nEnter\n");  // Instrument settings
    ASSERT_TRUE(waitForText(meter, L"Language:"));
    meter.keys("Down\nDown\nEnter\n");  // the date and time
    ASSERT_TRUE(waitForText(meter, L"Cancel"));
    meter.keys(std::string(edit.keys) + "Enter\n");
    ASSERT_TRUE(waitForTexts(meter, [](const auto& t) { return !showsText(t, L"Cancel"); }).size() > 0);
    EXPECT_EQ(ask(runDir, "$QD"), std::string("*") + edit.set);
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

const DateEdit dateEdits[] = {
    {"JanuaryTheLastToFebruary", "01/31/2030", "Up\n", "02/28/2030"},
    {"JanuaryTheLastToFebruaryOfALeapYear", "01/31/2032", "Up\n", "02/29/2032"},
    {"MarchTheLastToApril", "03/31/2030", "Up\n", "04/30/2030"},
    {"LeapDayToTheNextYear", "02/29/2032", "Right\nRight\nRight\nRight\nUp\n", "02/28/2033"},
    {"DayStepsNoFurtherThanTheMonth", "02/27/2030", "Right\nRight\nUp\nUp\n", "02/28/2030"},
};

INSTANTIATE_TEST_SUITE_P(SettingsEditorsProgram, DateEditor, testing::ValuesIn(dateEdits),
                         [](const auto& info) { return std::string(info.param.name); });

// The row of the instrument settings' table that chooses the wavelength, and the one that modifies
// it: the mode, range and wavelength rows follow the language, RS232 and date rows.
constexpr const char* toWavelengthEditor = "Down\nDown\nDown\nDown\nDown\nDown\nEnter\n";

// The instrument settings of the photodiode (wavelength 633 in force, spectral range 400 to 1100).
bool openInstrumentSettings(Meter& meter) {
    if (!meter.toMainMenu()) return false;
    meter.keys("Down\nDown\nEnter\n");
    return waitForText(meter, L"Modify wavelength");
}

// The display settings with the changing reading levels, whose "Level limits" row is then shown.
bool openLevelLimits(Meter& meter) {
    if (!meter.toMainMenu()) return false;
    meter.keys("Down\nDown\nDown\nEnter\n");
    if (!waitForText(meter, L"Display Settings")) return false;
    meter.keys("Down\nDown\nEnter\nDown\nEnter\n");  // Reading levels: Changing
    return waitForText(meter, L"Levels:");
}

struct CancelledEdit {
    const char* name;
    std::vector<std::string> arguments;
    bool (*open)(Meter&);
    // From the screen: to the editor's row and Enter on it.
    const char* toEditor;
    // In the editor: the edit that "Cancel" then drops.
    const char* edit;
    // The editor opened on the value in force (its cursor on the first field), and on the
    // cancelled value.
    std::wstring editorHeld;
    std::wstring editorCancelled;
    // The value in force on the screen, and the cancelled one.
    std::wstring held;
    std::wstring cancelled;
};

void PrintTo(const CancelledEdit& edit, std::ostream* out) { *out << edit.name; }

class CancelledEditor : public testing::TestWithParam<CancelledEdit> {};

// An edit left with "Cancel" is gone: the editor opened again shows the value in force, and Enter
// there sets that value, never the cancelled one. (The editor's soft key "Cancel" tells it open.)
TEST_P(CancelledEditor, OpensAgainOnTheValueInForceAndEnterKeepsIt) {
    const CancelledEdit& edit = GetParam();
    testsupport::TempDir dir;
    Meter meter(dir.path() / "run", edit.arguments);
    ASSERT_TRUE(edit.open(meter)) << meter.process().output();
    const auto editorOpen = [](const std::vector<std::wstring>& t) { return showsText(t, L"Cancel"); };
    const auto editorClosed = [](const std::vector<std::wstring>& t) { return !showsText(t, L"Cancel"); };
    meter.keys(edit.toEditor);
    const auto opened = waitForTexts(meter, editorOpen);
    ASSERT_TRUE(editorOpen(opened)) << describe(opened);
    EXPECT_TRUE(showsText(opened, edit.editorHeld)) << describe(opened);
    meter.keys(std::string(edit.edit) + "SoftKey1\n");  // the edit, then Cancel
    const auto closed = waitForTexts(meter, editorClosed);
    ASSERT_TRUE(editorClosed(closed)) << describe(closed);
    EXPECT_TRUE(showsText(closed, edit.held)) << describe(closed);

    meter.keys("Enter\n");
    const auto reopened = waitForTexts(meter, editorOpen);
    ASSERT_TRUE(editorOpen(reopened)) << describe(reopened);
    EXPECT_TRUE(showsText(reopened, edit.editorHeld)) << describe(reopened);
    EXPECT_FALSE(showsText(reopened, edit.editorCancelled)) << describe(reopened);

    meter.keys("Enter\n");
    const auto set = waitForTexts(meter, editorClosed);
    ASSERT_TRUE(editorClosed(set)) << describe(set);
    EXPECT_TRUE(showsText(set, edit.held)) << describe(set);
    EXPECT_FALSE(showsText(set, edit.cancelled)) << describe(set);
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

// The levels editor reads "Low 30%  Med 60%  High 090%", its cursor on the tens of Low; Right,
// Right takes it to the tens of Med.
const CancelledEdit cancelledEdits[] = {
    {"LevelLimits", {}, openLevelLimits, "Down\nEnter\n", "Right\nRight\nUp\n", L"0%  Med 60%  High 090%",
     L"0%  Med 70%  High 090%", L"60%", L"70%"},
    {"ModifyWavelength", {"--head", "photodiode"}, openInstrumentSettings, toWavelengthEditor, "Right\nUp\n",
     L"633 nm", L"733 nm", L"633", L"733"},
};

INSTANTIATE_TEST_SUITE_P(SettingsEditorsProgram, CancelledEditor, testing::ValuesIn(cancelledEdits),
                         [](const auto& info) { return std::string(info.param.name); });

struct WavelengthStep {
    const char* name;
    // In the editor opened on 633, its cursor on the thousands; then Enter.
    const char* keys;
    // The wavelength the row shows once Enter has set it.
    std::wstring set;
};

void PrintTo(const WavelengthStep& step, std::ostream* out) { *out << step.name; }

class WavelengthDigits : public testing::TestWithParam<WavelengthStep> {};

// The digits of "Modify wavelength" stop at the ends of the head's spectral range (400 to 1100 on
// the photodiode): a step that could only pass the longest or the shortest wavelength gives it,
// and Up never lowers the wavelength nor Down raises it; Enter sets what the editor shows.
TEST_P(WavelengthDigits, StopAtTheEndsOfTheSpectralRange) {
    const WavelengthStep& step = GetParam();
    testsupport::TempDir dir;
    Meter meter(dir.path() / "run", {"--head", "photodiode"});
    ASSERT_TRUE(openInstrumentSettings(meter)) << meter.process().output();
    meter.keys(toWavelengthEditor);
    ASSERT_TRUE(waitForText(meter, L"Cancel"));
    meter.keys(std::string(step.keys) + "Enter\n");
    const auto closed = [](const std::vector<std::wstring>& t) {
        return !showsText(t, L"Cancel") && showsText(t, L"Modify wavelength");
    };
    const auto settings = waitForTexts(meter, [&](const auto& t) { return closed(t) && showsText(t, step.set); });
    ASSERT_TRUE(closed(settings)) << "Enter set nothing: " << describe(settings);
    EXPECT_TRUE(showsText(settings, step.set)) << describe(settings);
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

const WavelengthStep wavelengthSteps[] = {
    {"UpOnTheThousandsGivesTheLongest", "Up\n", L"1100"},
    {"DownOnTheHundredsStopsAtTheShortest", "Right\nDown\nDown\nDown\n", L"400"},
    {"UpOnTheHundredsOfTheLongestStaysThere", "Up\nRight\nUp\n", L"1100"},
    {"DownOnTheThousandsOfTheLongestStopsAtTheShortest", "Up\nDown\n", L"400"},
    {"UpOnTheHundredsOf933NeverGoesRound", "Right\nUp\nUp\nUp\nUp\n", L"933"},
    {"DownOnTheHundredsOfTheLongestStepsWithinTheRange", "Up\nRight\nDown\n", L"1000"},
};

INSTANTIATE_TEST_SUITE_P(SettingsEditorsProgram, WavelengthDigits, testing::ValuesIn(wavelengthSteps),
                         [](const auto& info) { return std::string(info.param.name); });

// The sensitivity's factor screen: Calibration is three items up from Measure, and its list opens
// on its last procedure, three below the sensitivity.
bool openSensitivityFactor(Meter& meter) {
    if (!meter.toMainMenu()) return false;
    meter.keys("Up\nUp\nUp\nEnter\n");
    if (!waitForText(meter, L"Response factor")) return false;
    meter.keys("Up\nUp\nUp\nEnter\n");
    return waitForText(meter, L"New factor:");
}

// A factor the head did not take (the host had switched it off) stays the user's entry: "New
// factor:" keeps it while the meter takes the head up again, and a Save once the head is back
// stores it.
TEST(SettingsEditorsProgram, AFactorTheHeadRefusedIsKeptAndSavedOnceTheHeadIsBack) {
    testsupport::TempDir dir;
    const fs::path runDir = dir.path() / "run";
    Meter meter(runDir, {"--head-values", "constant:1.5"});
    ASSERT_TRUE(openSensitivityFactor(meter)) << meter.process().output();
    meter.keys("SoftKey2\nUp\nEnter\n");  // Edit: the whole number up
    const auto entered = waitForTexts(meter, [](const auto& t) { return after(t, L"New factor:") == L"2.0000"; });
    ASSERT_EQ(after(entered, L"New factor:"), L"2.0000") << describe(entered);

    const std::string takeUp = "head switched on: identifying it";
    const std::size_t takeUps = meter.outputCount(takeUp);
    ASSERT_EQ(ask(runDir, "$MZ 280"), "*");
    const std::wstring notSaved = L"The new factor was not saved to the sensor.";
    meter.keys("SoftKey4\n");  // Save
    const auto refused = waitForTexts(meter, [&](const auto& t) { return showsText(t, notSaved); });
    ASSERT_TRUE(showsText(refused, notSaved)) << describe(refused);
    ASSERT_TRUE(meter.waitForOutputCount(takeUp, takeUps + 1)) << "the head was not taken up again";
    // Once the head is back its reading shows again.
    const auto back = waitForTexts(meter, [](const auto& t) { return showsText(t, L"1.50"); });
    ASSERT_TRUE(showsText(back, L"1.50")) << describe(back);
    EXPECT_EQ(after(back, L"New factor:"), L"2.0000") << describe(back);

    meter.keys("SoftKey4\n");  // Save
    const auto saved = waitForTexts(meter, [](const auto& t) { return after(t, L"Cal. Factor:") == L"2.0000"; });
    EXPECT_EQ(after(saved, L"Cal. Factor:"), L"2.0000") << describe(saved);
    EXPECT_FALSE(showsText(saved, notSaved)) << describe(saved);
    EXPECT_EQ(meter.stop(), 0) << meter.process().output();
}

}  // namespace
