// The sensor settings menu per head profile, and the instrument, display and sensor settings
// screens, end to end: options chosen reach the simulated head, choices land in the parameter
// store and its EEPROM, the clock is set through the board's offset.

#include <gtest/gtest.h>

#include <cwchar>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

#include "meter/core/DateTime.h"
#include "meter/head/AM_Upgrade.h"
#include "meter/screens/ScreenKeys.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Time.h"
#include "meter/screens/settings/SettingsScreens.h"
#include "meter/screens/tests/ScreenPixels.h"
#include "meter/screens/tests/ScreenRig.h"
#include "testsupport/TempDir.h"

namespace {

using screentest::ScreenRig;
using screentest::Sent;
using screentest::withHead;
using sim::head::HeadProfile;

std::vector<std::wstring> captions(const Sent& sent, const std::wstring& key) {
    std::vector<std::wstring> all;
    if (const auto* list = sent.get<std::vector<Ui::Command>>(key)) {
        for (const auto& c : *list) all.push_back(c.caption);
    }
    return all;
}

TEST(SensorMenu, EachHeadProfileOffersItsSettings) {
    const struct {
        const char* name;
        HeadProfile head;
        std::vector<const std::wstring*> present;
        std::vector<const std::wstring*> absent;
    } cases[] = {
        {"thermopile", HeadProfile::thermopile(),
         {&ScreenKey::HasRange, &ScreenKey::HasLaser, &ScreenKey::HasAverage},
         {&ScreenKey::HasFilter, &ScreenKey::HasDiffuser, &ScreenKey::HasPyroThreshold}},
        {"photodiode", HeadProfile::photodiode(), {&ScreenKey::HasRange, &ScreenKey::HasLaser, &ScreenKey::HasFilter},
         {&ScreenKey::HasThreshold, &ScreenKey::HasPyroThreshold}},
        {"pyroelectric", HeadProfile::pyroelectricPower(),
         {&ScreenKey::HasRange, &ScreenKey::HasPyroThreshold, &ScreenKey::HasDiffuser, &ScreenKey::HasPulseLength},
         {&ScreenKey::HasFilter}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRig rig(withHead(c.head));
        rig.requestScreen(Ui::sensorSettingsScreen);
        const Sent screen = rig.lastScreen();
        ASSERT_EQ(screen.screenNumber, Ui::sensorSettingsScreen);
        for (const std::wstring* key : c.present) {
            EXPECT_EQ(screen.flag(*key), true) << std::string(key->begin(), key->end());
        }
        for (const std::wstring* key : c.absent) {
            EXPECT_EQ(screen.flag(*key), false) << std::string(key->begin(), key->end());
        }
        EXPECT_FALSE(captions(screen, ScreenKey::MeasureModeCommands).empty());
        EXPECT_TRUE(screen.has(ScreenKey::ModifyWavelength));
    }
}

TEST(SensorMenu, OptionsChosenWithTheKeysReachTheHeadAndTheMenuFollows) {
    ScreenRig rig(withHead(HeadProfile::thermopile()));
    rig.requestScreen(Ui::sensorSettingsScreen);
    const Sent screen = rig.lastScreen();
    const auto modes = captions(screen, ScreenKey::MeasureModeCommands);
    ASSERT_GE(modes.size(), 2u);
    EXPECT_EQ(modes[0], L"Power");
    EXPECT_EQ(screen.text(ScreenKey::MeasureMode), L"Power");
    rig.head().clearCalls();
    rig.select(rig.commandIndex(ScreenKey::MeasureModeCommands, 1));
    ASSERT_TRUE(rig.awaitHeadCommand("$MM"));
    // The head confirms, the measurement manager publishes, the screen sends the menu again.
    ASSERT_TRUE(rig.runUntil([&] {
        const Ui::ScreenParam* mode = rig.latest(ScreenKey::MeasureMode);
        return mode && mode->value.get<Ui::UiString>()->text() == modes[1];
    }));
    // A range picked: WN with the head's range number.
    rig.head().clearCalls();
    rig.select(rig.commandIndex(ScreenKey::RangeCommands, 1));
    EXPECT_TRUE(rig.awaitHeadCommand("$WN"));
    rig.head().clearCalls();
    rig.select(rig.commandIndex(ScreenKey::LaserCommands, 1));
    EXPECT_TRUE(rig.awaitHeadCommand("$WI"));
}

TEST(SensorMenu, ContinuousWavelengthsAreEditedWithinTheirRange) {
    ScreenRig rig(withHead(HeadProfile::photodiode()));
    rig.requestScreen(Ui::sensorSettingsScreen);
    Sent screen = rig.lastScreen();
    ASSERT_EQ(screen.flag(ScreenKey::CanModifyWavelength), true);
    const double min = screen.number(ScreenKey::MinWavelength);
    const double max = screen.number(ScreenKey::MaxWavelength);
    EXPECT_EQ(screen.text(ScreenKey::WavelengthRangeMessage),
              L"Spectral range is " + std::to_wstring(static_cast<int>(min)) + L" to " +
                  std::to_wstring(static_cast<int>(max)));
    // Modify without an edit keeps the entry: the editor starts at the current entry.
    const auto* wavelengths = screen.get<std::vector<double>>(ScreenKey::Wavelengths);
    ASSERT_NE(wavelengths, nullptr);
    const int current = static_cast<int>(screen.number(ScreenKey::LaserIndex));
    EXPECT_EQ(screen.number(ScreenKey::CurrentModifyWavelength), (*wavelengths)[static_cast<std::size_t>(current)]);

    const Ui::ScreenParam* edit = screen.find(ScreenKey::CurrentModifyWavelength);
    rig.clearSent();
    rig.edit(*edit, min - 1);
    EXPECT_EQ(rig.lastWith(ScreenKey::ModifyWavelengthIsValid)->flag(ScreenKey::ModifyWavelengthIsValid), false);
    rig.head().clearCalls();
    rig.select(rig.commandIndex(ScreenKey::ModifyWavelength));
    rig.settle();
    EXPECT_EQ(rig.headCommandCount("$WL"), 0u);
    rig.edit(*edit, min + 1);
    EXPECT_EQ(rig.lastWith(ScreenKey::ModifyWavelengthIsValid)->flag(ScreenKey::ModifyWavelengthIsValid), true);
    rig.select(rig.commandIndex(ScreenKey::ModifyWavelength));
    EXPECT_TRUE(rig.awaitHeadCommand("$WL"));
}

// The wavelength editor of the instrument settings, its range line below the field: more ink than
// paper there while it is marked.
bool rangeLineMarked() {
    const RECT editor = screentest::topmostWindow();
    const RECT rangeLine{editor.left + 2, editor.top + 24, editor.right - 2, editor.bottom - 4};
    const screentest::ScreenPicture picture;
    return picture.count(rangeLine, screentest::ink) > picture.count(rangeLine, screentest::paper);
}

// A wavelength outside the spectral range is not set, and the editor says why: the range line is
// marked while the wavelength lies outside it. (The digits stop at the range's ends: the value
// comes here as an edit the display reports.)
TEST(SensorMenu, AWavelengthOutsideTheRangeMarksTheRangeLineAndIsNotSet) {
    ScreenRig rig(withHead(HeadProfile::photodiode()));
    rig.requestScreen(Ui::instrumentSettingsScreen);
    const Sent screen = rig.lastScreen();
    const Ui::ScreenParam* edit = screen.find(ScreenKey::CurrentModifyWavelength);
    ASSERT_NE(edit, nullptr);
    rig.pressAll({L"Down", L"Down", L"Down", L"Down", L"Down", L"Down", L"Enter"});  // Modify
    EXPECT_FALSE(rangeLineMarked()) << "633 nm lies in the range";
    rig.edit(*edit, 333);
    rig.settle();
    EXPECT_TRUE(rangeLineMarked()) << "333 nm lies below the range";
    rig.head().clearCalls();
    rig.press(L"Enter");
    rig.settle();
    EXPECT_EQ(rig.headCommandCount("$WL"), 0u);
    EXPECT_TRUE(rangeLineMarked()) << "the editor stays, still saying why";
    rig.edit(*edit, 433);
    rig.settle();
    EXPECT_FALSE(rangeLineMarked());
    rig.press(L"Enter");
    EXPECT_TRUE(rig.awaitHeadCommand("$WL 433"));
}

// Without a sensor the head offers no setting: no row of the menu shows, not even an empty one.
TEST(SensorMenu, AMeterWithoutASensorShowsNoSettingRow) {
    ScreenRig rig(withHead(HeadProfile::noSensor()));
    rig.requestScreen(Ui::instrumentSettingsScreen);
    const Sent screen = rig.lastScreen();
    ASSERT_EQ(screen.screenNumber, Ui::instrumentSettingsScreen);
    for (const std::wstring* key : {&ScreenKey::HasRange, &ScreenKey::HasLaser, &ScreenKey::HasPulseLength,
                                    &ScreenKey::HasPfpPulseLength, &ScreenKey::HasPowerSyncFreq}) {
        SCOPED_TRACE(std::string(key->begin(), key->end()));
        EXPECT_EQ(screen.flag(*key), false);
    }
}

TEST(SensorMenu, PowerSyncFrequencyEditorAndItsMends) {
    ScreenRig rig(withHead(HeadProfile::photodiode()));
    rig.requestScreen(Ui::sensorSettingsScreen);
    // Into the low-frequency power mode.
    const Sent screen = rig.lastScreen();
    const auto modes = screen.get<std::vector<Ui::Command>>(ScreenKey::MeasureModeCommands);
    ASSERT_NE(modes, nullptr);
    std::size_t lowFrequency = modes->size();
    for (std::size_t i = 0; i < modes->size(); ++i) {
        if ((*modes)[i].caption == L"LowFrqPwr") lowFrequency = i;
    }
    ASSERT_LT(lowFrequency, modes->size());
    rig.select((*modes)[lowFrequency].index);
    ASSERT_TRUE(rig.runUntil([&] {
        const Ui::ScreenParam* has = rig.latest(ScreenKey::HasPowerSyncFreq);
        return has && *has->value.get<bool>();
    }));
    const Ui::ScreenParam* before = rig.latest(ScreenKey::PowerSyncFreqCurrentNumberBeforeDot);
    const Ui::ScreenParam* after = rig.latest(ScreenKey::PowerSyncFreqCurrentNumberAfterDot);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(rig.latest(ScreenKey::HasPfpPulseLength)->value.get<bool>() != nullptr, true);
    // 0 Hz cannot be sent as a period: nothing goes to the head, the digits reload.
    const Ui::ScreenParam beforeKey = *before;
    const Ui::ScreenParam afterKey = *after;
    rig.edit(beforeKey, 0);
    rig.edit(afterKey, 0);
    EXPECT_EQ(rig.lastWith(ScreenKey::PowerSyncFreqIsValid)->flag(ScreenKey::PowerSyncFreqIsValid), false);
    rig.head().clearCalls();
    rig.clearSent();
    rig.select(rig.commandIndex(ScreenKey::PowerSyncFreqCommand));
    rig.settle();
    EXPECT_EQ(rig.headCommandCount("$AAPC"), 0u);
    EXPECT_TRUE(rig.lastWith(ScreenKey::PowerSyncFreqCurrentNumberBeforeDot));
    // 12.5 Hz goes to the head as its period in microseconds.
    rig.edit(beforeKey, 12);
    rig.edit(afterKey, 500);
    EXPECT_EQ(rig.lastWith(ScreenKey::PowerSyncFreqIsValid)->flag(ScreenKey::PowerSyncFreqIsValid), true);
    rig.select(rig.commandIndex(ScreenKey::PowerSyncFreqCommand));
    EXPECT_TRUE(rig.awaitHeadCommand("$AAPC 80000"));
}

// The editors of the sensor settings open on whatever the head holds, also where it lies beyond
// the range they offer: the arrows bring it to the nearest value offered, and Enter sends that.
TEST(SensorMenu, EditorsOpenOnEveryValueTheHeadMaySend) {
    const auto syncPeriod = [](int microseconds) {
        HeadProfile head = HeadProfile::photodiode();
        head.mode = 16;
        head.lowFreqPowerCycle = microseconds;
        return head;
    };
    // (A place the head holds outside its range reaches the meter as the range's start.)
    const auto wavelengthPlace = [](int wavelength) {
        HeadProfile head = HeadProfile::photodiode();
        head.wavelengths = sim::head::WavelengthTable::continuous(400, 1100, {633, wavelength}, 2);
        return head;
    };
    const struct {
        const char* name;
        HeadProfile head;
        std::vector<const wchar_t*> keys;
        std::string sent;
    } cases[] = {
        // The sync frequency row is the last: Up from the first row reaches it.
        {"5 Hz, the least offered", syncPeriod(200000), {L"Up", L"Enter", L"Enter"}, "$AAPC 200000"},
        {"100 Hz, the most offered", syncPeriod(10000), {L"Up", L"Enter", L"Enter"}, "$AAPC 10000"},
        {"1000 Hz", syncPeriod(1000), {L"Up", L"Enter", L"Down", L"Enter"}, "$AAPC 10000"},
        {"1 MHz, the most the head sends", syncPeriod(1), {L"Up", L"Enter", L"Up", L"Enter"}, "$AAPC 10000"},
        // Modify wavelength is the fourth row.
        {"1100 nm, the longest offered", wavelengthPlace(1100),
         {L"Down", L"Down", L"Down", L"Enter", L"Enter"}, "$WL 1100"},
        {"633 nm, Up on the thousands", wavelengthPlace(633),
         {L"Down", L"Down", L"Down", L"Enter", L"Up", L"Enter"}, "$WL 1100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRig rig(withHead(c.head));
        rig.requestScreen(Ui::sensorSettingsScreen);
        rig.head().clearCalls();
        for (const wchar_t* key : c.keys) rig.press(key);
        EXPECT_TRUE(rig.awaitHeadCommand(c.sent)) << "the head was sent:\n" << [&] {
            std::string all;
            for (const std::string& t : rig.head().transactions()) all += t + "\n";
            return all;
        }();
        EXPECT_FALSE(rig.debug().contains(L"EXCEPTION")) << rig.debug().text();
    }
}

// The meter left on the instrument settings without a head to measure with, as start-up leaves it:
// the head identified, given up on, or stuck in its loader with no image to load.
struct HeadlessCase {
    const char* name;
    std::function<void(sim::head::SimulatedHead&)> prepare;
    HeadProfile head;
    std::wstring reason;
};

std::vector<HeadlessCase> headlessCases() {
    const auto asIs = [](sim::head::SimulatedHead&) {};
    return {
        {"no sensor", asIs, HeadProfile::noSensor(), L"No Sensor Connected"},
        {"an unresponsive head", [](sim::head::SimulatedHead& h) { h.setUnresponsive(true); },
         HeadProfile::thermopile(), L"No Sensor Connected"},
        {"a head in its loader", [](sim::head::SimulatedHead& h) { h.startInLoader(); },
         HeadProfile::thermopile(), L"Firmware error.\nPlease contact your Distributor."},
        {"a pyroelectric energy head", asIs, HeadProfile::pyroelectricEnergy(), L"Sensor type not supported"},
    };
}

screentest::RigOptions headless(const HeadlessCase& c) {
    screentest::RigOptions options = withHead(c.head);
    options.awaitStart = false;
    options.before = [prepare = c.prepare](board::BoardState&, sim::head::SimulatedHead& head) { prepare(head); };
    return options;
}

// Lets start-up run on the clock until it has moved on from its screen.
void awaitStartUp(ScreenRig& rig) {
    for (int i = 0; i < 200 && rig.shownScreen() == Ui::initializingScreen; ++i) {
        rig.runUntil([&] { return rig.brain().amManager().headCommandsDone(); });
        rig.advance(100);
    }
    ASSERT_NE(rig.shownScreen(), Ui::initializingScreen) << "start-up never moved on";
}

// Without a head to measure with, the instrument settings say why, and offer no Exit to a
// measurement screen there is none of.
TEST(InstrumentSettings, WithoutAHeadToMeasureWithTheScreenSaysWhyAndOffersNoExit) {
    for (const HeadlessCase& c : headlessCases()) {
        SCOPED_TRACE(c.name);
        ScreenRig rig(headless(c));
        awaitStartUp(rig);
        rig.requestScreen(Ui::instrumentSettingsScreen);
        const Sent screen = rig.lastScreen();
        ASSERT_EQ(screen.screenNumber, Ui::instrumentSettingsScreen);
        EXPECT_EQ(screen.flag(ScreenKey::SensorDisconnected), true);
        EXPECT_EQ(screen.text(ScreenKey::SensorMessage), c.reason);
        const std::uint32_t shown = rig.ui().sequence();
        rig.press(L"SoftKey1");
        EXPECT_EQ(rig.ui().sequence(), shown) << "the first soft key still showed a screen";
    }
}

// Three failed upgrades of the head's firmware leave it in its loader: the meter goes on as with a
// head stuck there, to the instrument settings, which say why in both lines and lead on.
TEST(InstrumentSettings, AfterThreeFailedHeadUpgradesTheScreenSaysWhyAndLeadsOn) {
    testsupport::TempDir windows;
    std::ofstream(windows.path() / "AMA124.bin", std::ios::binary)
        << std::string(AM_Upgrade::imageSize, '\x5A');
    const platform::files::MountScope mounted(L"\\windows", windows.path());
    screentest::RigOptions options;
    options.awaitStart = false;
    options.before = [](board::BoardState&, sim::head::SimulatedHead& head) {
        head.setUpgradeVersion(124);
        ASSERT_TRUE(head.applyFault("loader-errors:9"));
    };
    ScreenRig rig(options);
    awaitStartUp(rig);
    ASSERT_EQ(rig.shownScreen(), Ui::instrumentSettingsScreen);
    EXPECT_EQ(rig.lastScreen().text(ScreenKey::SensorMessage),
              L"Firmware error.\nPlease contact your Distributor.");
    EXPECT_EQ(rig.headCommandCount("$DL"), 3u) << "one loader run per attempt";
    rig.press(L"SoftKey3");  // Files
    EXPECT_EQ(rig.shownScreen(), Ui::logFilesScreen);
}

// With a head to measure with, nothing is said, and Exit goes to its measurement screen.
TEST(InstrumentSettings, WithAHeadExitGoesToTheMeasurementScreen) {
    ScreenRig rig;
    rig.requestScreen(Ui::instrumentSettingsScreen);
    EXPECT_EQ(rig.lastScreen().text(ScreenKey::SensorMessage), L"");
    rig.press(L"SoftKey1");
    EXPECT_EQ(rig.shownScreen(), Ui::barChartScreen);
}

TEST(InstrumentSettings, Rs232LanguageAndInfo) {
    ScreenRig rig;
    rig.requestScreen(Ui::instrumentSettingsScreen);
    const Sent screen = rig.lastScreen();
    EXPECT_EQ(captions(screen, ScreenKey::RS232Commands),
              (std::vector<std::wstring>{L"115200", L"57600", L"38400", L"19200"}));
    EXPECT_EQ(screen.text(ScreenKey::RS232Value), L"115200");
    EXPECT_EQ(screen.number(ScreenKey::RS232Index), 0.0);
    EXPECT_EQ(screen.flag(ScreenKey::SensorDisconnected), false);
    EXPECT_EQ(screen.text(ScreenKey::DateTimeFormat), L"{Month}/{Day}/{Year} {Hour}:{Minute}");
    EXPECT_EQ(screen.text(ScreenKey::InfoText).substr(0, 14), L"Veltrix\u00A01.41 S");
    EXPECT_EQ(screen.text(ScreenKey::MenuCaption), L"Menu");

    rig.clearSent();
    rig.select(rig.commandIndex(ScreenKey::RS232Commands, 2));
    ASSERT_TRUE(rig.lastWith(ScreenKey::RS232Value));
    EXPECT_EQ(rig.lastWith(ScreenKey::RS232Value)->text(ScreenKey::RS232Value), L"38400");
    EXPECT_FALSE(rig.lastWith(ScreenKey::RS232Index));
    EXPECT_EQ(ParameterStore::getInt(ParameterId::baudRate, 0), 38400);

    // A language change sends every text again, with new commands.
    rig.clearSent();
    rig.select(rig.commandIndex(ScreenKey::LanguageCommands, 0));
    const auto resent = rig.lastWith(ScreenKey::InfoText);
    ASSERT_TRUE(resent);
    EXPECT_EQ(resent->kind, Sent::params);
    EXPECT_TRUE(resent->has(ScreenKey::MeasureModeCommands));
    EXPECT_TRUE(resent->has(ScreenKey::DateTimeValue));
    EXPECT_FALSE(resent->has(ScreenKey::PowerStatus));
}

// The meter with parameter 10 holding `language`, its texts loaded from the program's folder or,
// with `russianThere`, beside the Russian library.
screentest::RigOptions withStoredLanguage(int language, bool russianThere) {
    screentest::RigOptions options;
    options.before = [=](board::BoardState&, sim::head::SimulatedHead&) {
        ParameterStore::setInt(ParameterId::language, language, true);
        std::optional<platform::kernel::ModuleFolderScope> libraries;
        if (russianThere) libraries.emplace(VXRUSSIAN_FOLDER);
        StringManager::init(GetModuleHandleW(nullptr));
    };
    return options;
}

// Only the languages whose texts are there are offered. A stored language whose library is missing
// stays stored, and the row names the language the texts are in.
TEST(InstrumentSettings, OnlyTheLanguagesWhoseTextsAreThereAreOffered) {
    const std::vector<std::wstring> both{L"English", L"Русский"};
    const struct {
        const char* name;
        int stored;
        bool russianThere;
        std::vector<std::wstring> offered;
        std::wstring value;
        double index;
    } cases[] = {
        {"English", 0, true, both, L"English", 0},
        {"Russian", 2, true, both, L"Русский", 1},
        {"Japanese, whose library is missing", 1, true, both, L"English", 0},
        {"Chinese, whose library is missing", 3, true, both, L"English", 0},
        {"Russian, its library missing too", 2, false, {L"English"}, L"English", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRig rig(withStoredLanguage(c.stored, c.russianThere));
        rig.requestScreen(Ui::instrumentSettingsScreen);
        const Sent screen = rig.lastScreen();
        EXPECT_EQ(captions(screen, ScreenKey::LanguageCommands), c.offered);
        EXPECT_EQ(screen.text(ScreenKey::LanguageValue), c.value);
        EXPECT_EQ(screen.number(ScreenKey::LanguageIndex), c.index);
        EXPECT_EQ(ParameterStore::getInt(ParameterId::language, -1), c.stored);
    }
}

// Chosen with the keys, a language offered is stored and its texts come in.
TEST(InstrumentSettings, ALanguageChosenFromTheListIsStoredAndSelected) {
    ScreenRig rig(withStoredLanguage(1, true));
    rig.requestScreen(Ui::instrumentSettingsScreen);
    rig.pressAll({L"Enter", L"Down", L"Enter"});  // Language, the second entry
    EXPECT_EQ(ParameterStore::getInt(ParameterId::language, -1), StringManager::russian);
    EXPECT_TRUE(StringManager::isRussianSelected());
    EXPECT_EQ(rig.lastWith(ScreenKey::LanguageValue)->text(ScreenKey::LanguageValue), L"Русский");
    rig.pressAll({L"Enter", L"Down", L"Enter"});  // round to the first
    EXPECT_EQ(ParameterStore::getInt(ParameterId::language, -1), StringManager::english);
    EXPECT_FALSE(StringManager::isRussianSelected());
}

TEST(InstrumentSettings, DatesAcceptedAndRejected) {
    ScreenRig rig;
    rig.requestScreen(Ui::instrumentSettingsScreen);
    const Sent screen = rig.lastScreen();
    EXPECT_EQ(screen.number(ScreenKey::CurrentYear), 2013.0);
    EXPECT_EQ(screen.number(ScreenKey::CurrentMonth), 2.0);  // March, 0-based
    const auto field = [&](const std::wstring& key) { return *screen.find(key); };
    // A day beyond its month's length is held to the month's last day; Enter sets that.
    const struct {
        double year, month, day, hour, minute;
        bool accepted;
        double heldDay;
    } cases[] = {
        {2014, 3, 31, 10, 0, true, 30},    // 31 April: the 30th
        {2012, 1, 29, 10, 0, true, 29},    // 29 February in a leap year
        {2013, 1, 29, 10, 0, true, 28},    // not in 2013: the 28th
        {2013, 5, 10, 24, 0, false, 10},   // hour 24
        {2013, 5, 10, 23, 59, true, 10},
        {2013, 5, 10, 12, 60, false, 10},  // minute 60
        {2013, 12, 10, 12, 0, false, 10},  // month 12
        {2013, -1, 10, 12, 0, false, 10},
        {2013, 5, 0, 12, 0, false, 0},     // day 0
        {0, 5, 10, 12, 0, false, 10},      // year 0
    };
    for (const auto& c : cases) {
        const DateTime before = DateTime::now();
        rig.edit(field(ScreenKey::CurrentYear), c.year);
        rig.edit(field(ScreenKey::CurrentMonth), c.month);
        rig.edit(field(ScreenKey::CurrentDay), c.day);
        rig.edit(field(ScreenKey::CurrentHour), c.hour);
        rig.edit(field(ScreenKey::CurrentMinute), c.minute);
        rig.clearSent();
        rig.select(rig.commandIndex(ScreenKey::SetDateTime));
        const DateTime after = DateTime::now();
        if (c.accepted) {
            EXPECT_EQ(after.date(), Date(static_cast<int>(c.year), static_cast<Month>(static_cast<int>(c.month)),
                                         static_cast<int>(c.heldDay)));
            EXPECT_EQ(after.time().hour(), static_cast<int>(c.hour));
            EXPECT_EQ(after.time().minute(), static_cast<int>(c.minute));
        } else {
            EXPECT_EQ(after.date(), before.date()) << c.year << "-" << c.month << "-" << c.day;
        }
        // Either way the fields show the clock again.
        const auto refreshed = rig.lastWith(ScreenKey::CurrentYear);
        ASSERT_TRUE(refreshed);
        EXPECT_EQ(refreshed->number(ScreenKey::CurrentYear), after.date().year());
    }
}

// The heads with the most settings fill the instrument settings to the soft keys: the last row,
// selected, shows its whole highlight bar (the rows' height) above them.
TEST(InstrumentSettings, TheLastRowOfAFullTableIsWholeWhenSelected) {
    ScreenRig rig(withHead(HeadProfile::photodiode()));
    rig.requestScreen(Ui::instrumentSettingsScreen);
    const auto rowHeight = [] {
        // The first row, selected when the screen opens: its bar's height down the left edge.
        const screentest::ScreenPicture picture;
        LONG top = 52;
        while (top < 120 && picture.at(5, top) != screentest::ink) ++top;
        LONG bottom = top;
        while (bottom < 240 && picture.at(5, bottom) == screentest::ink) ++bottom;
        return bottom - top;
    };
    rig.settle();
    const LONG whole = rowHeight();
    ASSERT_GE(whole, 14) << "no bar on the first row";
    rig.press(L"Up");  // round to the last row
    rig.settle();
    const screentest::ScreenPicture picture;
    LONG bottom = 218;
    while (bottom > 52 && picture.at(5, bottom) != screentest::ink) --bottom;
    LONG top = bottom;
    while (top > 52 && picture.at(5, top - 1) == screentest::ink) --top;
    EXPECT_EQ(bottom + 1 - top, whole) << "the last row's bar runs from y " << top << " to " << bottom;
}

// A changed date moves the clock by whole days: the time of day stays to the millisecond, so the
// next second comes when it would have come.
TEST(InstrumentSettings, ADateChangeKeepsTheTimeOfDayToTheMillisecond) {
    ScreenRig rig;
    setClock(2026, december, 25, 18, 5, 0);
    rig.advance(30700);
    rig.requestScreen(Ui::instrumentSettingsScreen);
    rig.pressAll({L"Down", L"Down", L"Enter"});  // the date and time
    rig.pressAll({L"Right", L"Right", L"Up"});    // the day's units: 26 December
    rig.press(L"Enter");
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_EQ(now.wDay, 26);
    EXPECT_EQ(now.wHour, 18);
    EXPECT_EQ(now.wMinute, 5);
    EXPECT_EQ(now.wSecond, 30);
    EXPECT_EQ(now.wMilliseconds, 700);
}

// The date editor with the keys, at the ends of the years the clock is set to (those of the
// host's "CD" too): the year's tens and units step only through the years the editor will store,
// and Enter stores the date shown.
TEST(InstrumentSettings, TheDateEditorStoresTheYearItShows) {
    const struct {
        int year;
        std::initializer_list<const wchar_t*> keys;  // from the year's tens
        int stored;
    } cases[] = {
        {2013, {L"Up"}, 2023},
        {2069, {L"Up"}, 2009},
        {2070, {L"Up"}, 2000},
        {2070, {L"Right", L"Up"}, 2070},
        {2070, {L"Right", L"Down"}, 2070},
        {2000, {L"Down"}, 2070},
        {2000, {L"Right", L"Down"}, 2009},
        {2009, {L"Down"}, 2069},
    };
    ScreenRig rig;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year);
        setClock(c.year, march, 5, 10, 20, 0);
        rig.requestScreen(Ui::instrumentSettingsScreen);
        rig.pressAll({L"Down", L"Down", L"Enter"});    // the date and time
        rig.pressAll({L"Right", L"Right", L"Right"});  // past the month and the day's digits
        for (const wchar_t* key : c.keys)
            rig.press(key);
        rig.press(L"Enter");
        const DateTime now = DateTime::now();
        EXPECT_EQ(now.date(), Date(c.stored, march, 5));
        EXPECT_EQ(now.time().hour(), 10);
        EXPECT_EQ(now.time().minute(), 20);
    }
}

// The date editor open at `minute`:30 past 18 o'clock on 25 December 2026, over the instrument
// settings.
void openDateEditorAt(ScreenRig& rig, int minute) {
    setClock(2026, december, 25, 18, minute, 0);
    rig.advance(30000);
    rig.requestScreen(Ui::instrumentSettingsScreen);
    rig.pressAll({L"Down", L"Down", L"Enter"});  // the date and time
}

void openDateEditorAtHalfPastFive(ScreenRig& rig) { openDateEditorAt(rig, 5); }

// The pixels of the pop-up opened last.
std::vector<COLORREF> popUpPicture() {
    return screentest::ScreenPicture().cut(screentest::topmostWindow());
}

void expectClock(const Date& date, int hour, int minute) {
    const DateTime now = DateTime::now();
    EXPECT_EQ(now.date(), date);
    EXPECT_EQ(now.time().hour(), hour);
    EXPECT_EQ(now.time().minute(), minute);
}

void expectClock(const Date& date, int hour, int minute, int second) {
    expectClock(date, hour, minute);
    EXPECT_EQ(DateTime::now().time().second(), second);
}

// The editor as it shows when opened at `minute`:30 and given `keys`: what an editor open across
// the minute must look like.
std::vector<COLORREF> editorOpenedAt(int minute, std::initializer_list<const wchar_t*> keys) {
    ScreenRig rig;
    openDateEditorAt(rig, minute);
    rig.pressAll(keys);
    return popUpPicture();
}

// Left alone, the editor is the clock: its fields follow the minute, and Enter sets nothing, so
// the clock keeps its seconds too.
TEST(InstrumentSettings, AnUntouchedEditorFollowsTheClockAndEnterLeavesTheClockAsItIs) {
    const std::vector<COLORREF> atSixPast = editorOpenedAt(6, {});
    ScreenRig rig;
    openDateEditorAtHalfPastFive(rig);
    rig.advance(60000);  // 18:06:30
    EXPECT_TRUE(popUpPicture() == atSixPast) << "the editor did not follow the clock";
    rig.advance(1000);
    rig.press(L"Enter");
    expectClock(Date(2026, december, 25), 18, 6, 31);
}

// Only what the user entered is set: the fields left alone are the clock's, seconds and all, as
// long as the time of day was not entered; an entered hour or minute starts at its full minute.
TEST(InstrumentSettings, EnterSetsTheEnteredFieldsAndTheClockForTheOthers) {
    const struct {
        const char* name;
        std::initializer_list<const wchar_t*> keys;  // from the month, the editor open at 18:05:30
        Date date;
        int hour, minute, second;
    } cases[] = {
        {"the month", {L"Down"}, Date(2026, november, 25), 18, 7, 40},
        {"the year's units", {L"Right", L"Right", L"Right", L"Right", L"Up"}, Date(2027, december, 25), 18, 7, 40},
        {"the hour's units", {L"Left", L"Left", L"Left", L"Up"}, Date(2026, december, 25), 19, 7, 0},
        {"the minute's tens", {L"Left", L"Left", L"Up"}, Date(2026, december, 25), 18, 15, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRig rig;
        openDateEditorAtHalfPastFive(rig);
        rig.pressAll(c.keys);
        rig.advance(130000);  // 18:07:40
        rig.press(L"Enter");
        expectClock(c.date, c.hour, c.minute, c.second);
    }
}

// The clock moves on while the user edits: the full minute leaves the digits the user changed and
// the cursor as the user left them, the other fields follow the clock, and Enter sets what the
// editor shows.
TEST(InstrumentSettings, AnEditOpenAcrossAFullMinuteKeepsTheUsersDigitsAndCursor) {
    const std::vector<COLORREF> atSixPast = editorOpenedAt(6, {L"Right", L"Down"});
    ScreenRig rig;
    openDateEditorAtHalfPastFive(rig);
    rig.pressAll({L"Right", L"Down"});  // the day's tens: 25 becomes 15
    rig.advance(60000);                 // 18:06:30
    EXPECT_TRUE(popUpPicture() == atSixPast) << "the full minute took the user's edit or cursor";
    rig.press(L"Down");  // still the day's tens: 15 becomes 05
    rig.press(L"Enter");
    expectClock(Date(2026, december, 5), 18, 6, 30);
}

// An edit given up is gone: the editor opened again shows the clock, and Enter sets the clock's
// own time, whether the minute turned in between or not.
TEST(InstrumentSettings, CancelThenReopenShowsTheCurrentClock) {
    const struct {
        const char* name;
        std::uint64_t closedMs;
        int minute;
    } cases[] = {
        {"in the same minute", 5000, 5},
        {"two minutes on", 120000, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRig rig;
        openDateEditorAtHalfPastFive(rig);
        rig.pressAll({L"Right", L"Down", L"Right", L"Up"});  // 25 December becomes 16 December
        rig.press(L"SoftKey1");                               // Cancel
        rig.advance(c.closedMs);
        rig.press(L"Enter");  // the editor again
        const std::vector<COLORREF> reopened = popUpPicture();
        rig.press(L"Enter");  // set as shown
        expectClock(Date(2026, december, 25), 18, c.minute);
        // It showed what the editor shows when opened afresh, on a screen shown anew.
        rig.requestScreen(Ui::instrumentSettingsScreen);
        rig.pressAll({L"Down", L"Down", L"Enter"});
        EXPECT_TRUE(popUpPicture() == reopened) << "the editor opened again showed the cancelled edit";
    }
}

// The full minute sends the clock's text and the fields the user left whose value moved; a field
// the user changed is not sent again.
TEST(InstrumentSettings, TheMinuteTimerRefreshesTheShownClockAndTheFieldsTheUserLeft) {
    const struct {
        const char* name;
        std::optional<double> minuteEdited;
        bool minuteSent;
    } cases[] = {{"left alone", std::nullopt, true}, {"the minute edited", 30.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRig rig;
        rig.requestScreen(Ui::instrumentSettingsScreen);
        if (c.minuteEdited) rig.edit(*rig.lastScreen().find(ScreenKey::CurrentMinute), *c.minuteEdited);
        const int second = DateTime::now().time().second();
        rig.clearSent();
        rig.advance(static_cast<std::uint64_t>(60 - second) * 1000 - 1);
        EXPECT_FALSE(rig.lastWith(ScreenKey::DateTimeValue));
        rig.advance(1);
        const auto refreshed = rig.lastWith(ScreenKey::DateTimeValue);
        ASSERT_TRUE(refreshed);
        EXPECT_EQ(refreshed->text(ScreenKey::DateTimeValue), DateTime::now().toString());
        EXPECT_EQ(refreshed->has(ScreenKey::CurrentMinute), c.minuteSent);
        if (c.minuteSent) {
            EXPECT_EQ(refreshed->number(ScreenKey::CurrentMinute), DateTime::now().time().minute());
        }
        EXPECT_FALSE(refreshed->has(ScreenKey::CurrentHour)) << "the hour did not move";
        EXPECT_FALSE(refreshed->has(ScreenKey::DateTimeFormat));
    }
}

TEST(DisplaySettings, GraphTypesPerModeGroupAndStoredChoices) {
    ScreenRig rig;
    rig.requestScreen(Ui::displaySettingsScreen);
    Sent screen = rig.lastScreen();
    EXPECT_EQ(captions(screen, ScreenKey::GraphTypeCommands),
              (std::vector<std::wstring>{L"Bargraph", L"Needle", L"Line", L"Statistics", L"Pass/Fail",
                                         L"Pulse Chart"}));
    EXPECT_EQ(screen.get<std::vector<Ui::UiString>>(ScreenKey::GraphTypeHelps)->size(), 6u);
    rig.clearSent();
    rig.select(rig.commandIndex(ScreenKey::GraphTypeCommands, 1));
    EXPECT_EQ(ParameterStore::getInt(ParameterId::measurementScreen, -1), 1);
    ASSERT_TRUE(rig.lastWith(ScreenKey::GraphTypeIndex));
    EXPECT_EQ(rig.lastWith(ScreenKey::GraphTypeIndex)->number(ScreenKey::GraphTypeIndex), 1.0);
    EXPECT_EQ(rig.lastWith(ScreenKey::GraphTypeIndex)->text(ScreenKey::GraphTypeValue), L"Needle");
    rig.select(rig.commandIndex(ScreenKey::ShowSettingCommands, 1));
    EXPECT_EQ(ParameterStore::getInt(ParameterId::showSettings, -1), 1);
    rig.select(rig.commandIndex(ScreenKey::ShowReadingLevelCommands, 1));
    EXPECT_EQ(ParameterStore::getInt(ParameterId::readingLevelsOn, -1), 1);
    rig.requestScreen(Ui::displaySettingsScreen);
    screen = rig.lastScreen();
    EXPECT_EQ(screen.number(ScreenKey::GraphTypeIndex), 1.0);
    EXPECT_EQ(screen.text(ScreenKey::ShowSettingValue), L"No");
    EXPECT_EQ(screen.flag(ScreenKey::ShowReadingLevel), true);
    // The EEPROM keeps them: a new load of the parameters reads them back.
    ParameterStore::registerParameters();
    EXPECT_EQ(ParameterStore::getInt(ParameterId::measurementScreen, -1), 1);
    EXPECT_EQ(ParameterStore::getInt(ParameterId::showSettings, -1), 1);
    EXPECT_EQ(ParameterStore::getInt(ParameterId::readingLevelsOn, -1), 1);
}

TEST(DisplaySettings, ReadingLevelsStoredOnlyInOrder) {
    ScreenRig rig;
    rig.requestScreen(Ui::displaySettingsScreen);
    const Sent screen = rig.lastScreen();
    const Ui::ScreenParam low = *screen.find(ScreenKey::LowReadingLevel);
    const Ui::ScreenParam med = *screen.find(ScreenKey::MedReadingLevel);
    const Ui::ScreenParam high = *screen.find(ScreenKey::HighReadingLevel);
    const struct {
        double low, med, high;
        bool stored;
    } cases[] = {{30, 95, 90, false}, {10, 20, 30, true}, {20.9, 20.2, 30, false}, {5, 50, 101, false},
                 {0, 1, 100, true}};
    for (const auto& c : cases) {
        rig.edit(low, c.low);
        rig.edit(med, c.med);
        rig.edit(high, c.high);
        const int storedLow = ParameterStore::getInt(ParameterId::readingLevel1, -1);
        rig.clearSent();
        rig.select(rig.commandIndex(ScreenKey::SetReadingLevels));
        if (c.stored) {
            EXPECT_EQ(ParameterStore::getInt(ParameterId::readingLevel1, -1), static_cast<int>(c.low));
            EXPECT_EQ(ParameterStore::getInt(ParameterId::readingLevel2, -1), static_cast<int>(c.med));
            EXPECT_EQ(ParameterStore::getInt(ParameterId::readingLevel3, -1), static_cast<int>(c.high));
            ASSERT_TRUE(rig.lastWith(ScreenKey::LowReadingMaxLevel));
            EXPECT_EQ(rig.lastWith(ScreenKey::LowReadingMaxLevel)->number(ScreenKey::LowReadingMaxLevel), c.med - 1);
        } else {
            EXPECT_EQ(ParameterStore::getInt(ParameterId::readingLevel1, -1), storedLow) << c.low << " " << c.med;
            EXPECT_FALSE(rig.lastWith(ScreenKey::LowReadingMaxLevel));
        }
    }
    EXPECT_EQ(rig.lastScreen().text(ScreenKey::LowLevelValue), L"30%");
}

// The sensor settings screen as it is first shown with the head.
Sent sensorSettingsWith(const HeadProfile& head) {
    ScreenRig rig(withHead(head));
    rig.requestScreen(Ui::sensorSettingsScreen);
    return rig.lastScreen();
}

TEST(SensorSettings, HelpTextsByHeadTypeAndMode) {
    const struct {
        const char* name;
        HeadProfile head;
        const wchar_t* measuringStart;
        const wchar_t* range;
        const wchar_t* laserStart;
    } cases[] = {
        {"thermopile", HeadProfile::thermopile(), L"Measuring modes: Power, Energy, Pulsed Power.",
         L"Set to expected laser power. Select autoranging if unknown or laser power varies "
         L"widely.",
         L"Set to wavelength of laser."},
        {"photodiode", HeadProfile::photodiode(),
         L"Measuring modes: Power, Exposure, Dosage, LowFrqPwr.",
         L"Set to expected laser power. Select autoranging if unknown or laser power varies "
         L"widely.",
         L"Set to wavelength of laser. Use Modify"},
        {"no sensor", HeadProfile::noSensor(), L"", L"Set to expected laser power.",
         L"Set to wavelength of laser."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Sent screen = sensorSettingsWith(c.head);
        const std::wstring measuring = screen.text(ScreenKey::MeasuringHelp);
        EXPECT_EQ(measuring.substr(0, std::wcslen(c.measuringStart)), c.measuringStart);
        EXPECT_EQ(screen.text(ScreenKey::RangeHelp), c.range);
        EXPECT_EQ(screen.text(ScreenKey::LaserHelp).substr(0, std::wcslen(c.laserStart)), c.laserStart);
    }
}

// The help under the mode row names every mode the row offers.
TEST(SensorSettings, TheModesHelpNamesEveryModeTheHeadOffers) {
    const struct {
        const char* name;
        HeadProfile head;
    } cases[] = {
        {"thermopile", HeadProfile::thermopile()},
        {"beam position", HeadProfile::beamPosition()},
        {"photodiode", HeadProfile::photodiode()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Sent screen = sensorSettingsWith(c.head);
        const std::wstring help = screen.text(ScreenKey::MeasuringHelp);
        const std::vector<std::wstring> modes = captions(screen, ScreenKey::MeasureModeCommands);
        ASSERT_FALSE(modes.empty());
        for (const std::wstring& mode : modes) {
            EXPECT_NE(help.find(mode), std::wstring::npos)
                << "the help leaves out " << std::string(mode.begin(), mode.end());
        }
    }
}

// The range row offers the ranges of what the head measures: a thermopile measures energy in
// joules in its Energy mode.
TEST(SensorSettings, TheRangeRowOffersTheRangesOfTheMeasuringMode) {
    const struct {
        const char* name;
        int mode;
        std::vector<std::wstring> ranges;
    } cases[] = {
        {"Power", 2, {L"AUTO", L"30W", L"3W", L"300mW"}},
        {"Energy", 3, {L"AUTO", L"30J", L"3J", L"300mJ"}},
        {"Pulsed Power", 14, {L"AUTO", L"30W", L"3W", L"300mW"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeadProfile head = HeadProfile::thermopile();
        head.mode = c.mode;
        EXPECT_EQ(captions(sensorSettingsWith(head), ScreenKey::RangeCommands), c.ranges);
    }
}

TEST(SensorSettings, InfoTextNamesTheHead) {
    {
        ScreenRig rig;
        rig.requestScreen(Ui::sensorSettingsScreen);
        const std::wstring info = rig.lastScreen().text(ScreenKey::InfoText);
        EXPECT_NE(info.find(L"S/N:\u00A0"), std::wstring::npos);
        EXPECT_NE(info.find(L"Calibrated:\nMar/05/2013\n"), std::wstring::npos);
    }
    ScreenRig none(withHead(HeadProfile::noSensor()));
    none.requestScreen(Ui::sensorSettingsScreen);
    EXPECT_EQ(none.lastScreen().text(ScreenKey::InfoText), L"No Sensor Connected");
}

}  // namespace
