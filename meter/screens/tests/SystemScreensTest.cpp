// The start-up, calibration-due, remote-control, main menu, battery, service and diagnostic
// screens with the real display, the simulated board and head, and the manual clock (whose local
// date is 2013-03-05).

#include <gtest/gtest.h>

#include "meter/screens/ScreenKeys.h"
#include "meter/screens/system/SystemScreens.h"
#include "meter/screens/tests/ScreenPixels.h"
#include "meter/screens/tests/ScreenRig.h"

namespace {

using screentest::RigOptions;
using screentest::ScreenRig;
using screentest::Sent;
using sim::head::HeadProfile;

// Day-month-year dates relative to the manual clock's 05-03-2013.
constexpr const char* yesterday = "04-03-2013";
// A due date equal to the clock's own date is not due yet: the table below pairs today with no
// message, and it takes yesterday's date to bring one up.
constexpr const char* today = "05-03-2013";

// The two dates stand in one string with a space between them, and the second is the one compared
// with the clock. `due` must not be null, because it is appended to a string.
std::string dates(const char* due) { return std::string("05-03-2012 ") + due; }

// Each row starts a rig of its own, since the decision under test is made while the program
// starts. The same dates, sensor overdue, are given to a thermopile and to an energy head: the
// first stops at the calibration-due screen, the second passes on without a text.
TEST(StartupScreens, CalibrationDueDatesDecideWhereStartUpLeadsAndWhatTheScreenSays) {
    const struct {
        const char* name;
        HeadProfile head;
        const char* instrumentDue;  // null: absent
        const char* sensorDue;
        bool due;
        // The instrument's sentence carries its own line break even when it stands alone, while
        // the sensor's ends without one, so the text for both due is simply the two put together.
        const wchar_t* message;
    } cases[] = {
        {"nothing due", HeadProfile::thermopile(), today, today, false, L""},
        {"instrument due", HeadProfile::thermopile(), yesterday, nullptr, true,
         L"Instrument is due for calibration (Mar/04/2013)\n"},
        {"sensor due on a power head", HeadProfile::thermopile(), today, yesterday, true,
         L"Sensor is due for calibration (Mar/04/2013)"},
        {"sensor due on an energy head", HeadProfile::pyroelectricEnergy(), today, yesterday, false, L""},
        {"both due", HeadProfile::thermopile(), yesterday, yesterday, true,
         L"Instrument is due for calibration (Mar/04/2013)\nSensor is due for calibration (Mar/04/2013)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RigOptions options;
        options.head = c.head;
        options.head.instrumentCalibrationDates = dates(c.instrumentDue);
        // An absent sensor date is given as an empty string, without the earlier date that
        // otherwise stands in front of it.
        options.head.calibrationDates = c.sensorDue ? dates(c.sensorDue) : "";
        ScreenRig rig(options);
        if (c.due) {
            EXPECT_EQ(rig.ui().currentScreenGroup(), UiManager::calibrationDue);
            const Sent screen = rig.lastScreen();
            EXPECT_EQ(screen.screenNumber, Ui::calibrationDueScreen);
            EXPECT_EQ(screen.text(ScreenKey::CalibrationDueMsg), c.message);
            EXPECT_EQ(screen.get<Ui::Command>(ScreenKey::ContinueCommand)->caption, L"Continue");
        } else {
            // Where start-up leads instead is left open here; what counts is that it did not stop
            // at the calibration-due group.
            EXPECT_NE(rig.ui().currentScreenGroup(), UiManager::calibrationDue);
            // The calibration-due screen, asked for, still tells what it finds.
            rig.requestScreen(Ui::calibrationDueScreen);
            EXPECT_EQ(rig.lastScreen().text(ScreenKey::CalibrationDueMsg), c.message);
        }
    }
}

TEST(StartupScreens, ProgressTextsUpdateTheStartUpScreenWithoutANewScreen) {
    // The rig holds the head's answers: its identification cannot finish and move the start-up
    // screen on while the text arrives.
    ScreenRig rig(screentest::startOnly());
    ASSERT_EQ(rig.shownScreen(), Ui::initializingScreen);
    rig.ui().initializationMessage(L"Upgrading device firmware.");
    rig.settle();
    const auto sent = rig.sent();
    // The text must travel as a parameter update under the sequence number of the screen already
    // shown. A new screen would arrive as another kind of message and with a higher number.
    EXPECT_EQ(sent.back().kind, Sent::params);
    EXPECT_EQ(sent.back().sequence, rig.lastScreen().sequence);
    EXPECT_EQ(sent.back().text(ScreenKey::InitializationMsg), L"Upgrading device firmware.");
}

// A start-up text of two lines, as the firmware error is, shows both.
TEST(StartupScreens, ATwoLineProgressTextShowsBothLines) {
    // With the head's answers held, the start-up screen stays in place while two texts are shown
    // and measured one after the other.
    ScreenRig rig(screentest::startOnly());
    ASSERT_EQ(rig.shownScreen(), Ui::initializingScreen);
    // The lowest row of the message area that holds text.
    const auto lowestInkRow = [&](const std::wstring& text) {
        // The text is sent and settled before the picture is taken, so that the rows examined
        // below belong to this text and not to the one before it.
        rig.ui().initializationMessage(text);
        rig.settle();
        const screentest::ScreenPicture picture;
        // Stays at -1 when no row holds ink. The check that the single line lies below row 0
        // catches that, so a blank message area cannot pass for a measured one.
        LONG lowest = -1;
        for (LONG y = 100; y < 218; ++y) {
            if (picture.count(RECT{0, y, 320, y + 1}, screentest::ink) > 0) lowest = y;
        }
        return lowest;
    };
    const LONG oneLine = lowestInkRow(L"Firmware error.");
    const LONG twoLines = lowestInkRow(L"Firmware error.\nPlease contact your Distributor.");
    ASSERT_GT(oneLine, 0);
    // The second text begins with the whole of the first, so the rows gained come from its second
    // line. Ten rows are asked for rather than an exact line height, which leaves the font's
    // spacing free.
    EXPECT_GE(twoLines - oneLine, 10) << "the second line is not drawn";
}

// Hardware types 2 and 3 have names of their own, and type 0 reads "Invalid" in the same sentence.
// The remote-control screen is called up directly from start-up, so it does not depend on the head
// having been identified.
TEST(StartupScreens, RemoteControlTextsNameTheInstrument) {
    const struct {
        int hardwareType;
        const wchar_t* message;
    } cases[] = {{2, L"The Veltrix meter is presently under remote control."},
                 {3, L"The 4082-K meter is presently under remote control."},
                 {0, L"The Invalid meter is presently under remote control."}};
    for (const auto& c : cases) {
        RigOptions options = screentest::startOnly();
        options.hardwareType = c.hardwareType;
        ScreenRig rig(options);
        rig.ui().goToPcControlScreen();
        rig.settle();
        const Sent screen = rig.lastScreen();
        EXPECT_EQ(screen.screenNumber, Ui::pcControlScreen);
        EXPECT_EQ(rig.ui().currentScreenGroup(), UiManager::pcControl);
        EXPECT_EQ(screen.text(ScreenKey::Title), L"Remote Control Mode");
        EXPECT_EQ(screen.text(ScreenKey::Message), c.message);
        // The first fifteen characters are compared, the leading line break among them. That break
        // sets the extra text apart from the message; the wording further on is not fixed by this
        // test.
        EXPECT_EQ(screen.text(ScreenKey::ExtraMessage).substr(0, 15), L"\nThe Screen wil");
    }
}

// The rows run one after another on the same rig, so a row that changes nothing is checked against
// the screen the row before it left: group 2 must leave the initializing screen that group 1
// brought up.
TEST(ScreenGroups, EachGroupShowsItsScreenAndTheOthersChangeNothing) {
    ScreenRig rig;
    const struct {
        int group;
        int screen;  // -1: the current screen stays
    } cases[] = {{0, Ui::instrumentSettingsScreen}, {1, Ui::initializingScreen}, {2, -1},
                 {3, Ui::calibrationDueScreen},     {5, Ui::diagnosticScreen},   {6, Ui::batteryScreen},
                 {7, Ui::internalScreen},           {8, -1},                     {9, Ui::pcControlScreen},
                 {10, -1},                          {-1, -1}};
    for (const auto& c : cases) {
        // Both values are read before the request. The screen number alone would not show that the
        // same screen had been sent a second time, but the sequence number would have risen.
        const std::uint32_t before = rig.ui().sequence();
        const int shown = rig.shownScreen();
        rig.ui().goToScreenGroup(c.group);
        rig.settle();
        if (c.screen < 0) {
            EXPECT_EQ(rig.ui().sequence(), before) << c.group;
            EXPECT_EQ(rig.shownScreen(), shown) << c.group;
        } else {
            EXPECT_EQ(rig.shownScreen(), c.screen) << c.group;
            if (c.group != 1) {
                EXPECT_EQ(rig.ui().currentScreenGroup(), c.group);
            }
        }
    }
}

TEST(ScreenRequests, TheRequestTableOfTheSystemSettingsAndCalibrationScreens) {
    ScreenRig rig;
    // Numbers reached only from the states themselves, or none at all, change nothing.
    for (int number : {20, 22, 23, 24, 25, 28, 29, 30, 31, 33, 34, 35, 37, 38, 40, 41, 44, 45, -1}) {
        // Each number is tried from the instrument settings, and the sequence is read after that
        // screen has been requested, so a difference afterwards can come only from the number
        // under test.
        rig.requestScreen(Ui::instrumentSettingsScreen);
        const std::uint32_t before = rig.ui().sequence();
        rig.requestScreen(number);
        EXPECT_EQ(rig.ui().sequence(), before) << number;
    }
    // The map hands out its entries in ascending order of request number, not in the order written
    // here. Each request is therefore made from the screen with the next lower number in the
    // table.
    const std::map<int, int> shows{
        {Ui::initializingScreen, Ui::initializingScreen},
        {Ui::calibrationDueScreen, Ui::calibrationDueScreen},
        {Ui::batteryScreen, Ui::batteryScreen},
        {Ui::diagnosticScreen, Ui::diagnosticScreen},
        {Ui::lcdScreen, Ui::lcdScreen},
        {Ui::internalScreen, Ui::internalScreen},
        {Ui::instrumentSettingsScreen, Ui::instrumentSettingsScreen},
        {Ui::displaySettingsScreen, Ui::displaySettingsScreen},
        {Ui::sensorSettingsScreen, Ui::sensorSettingsScreen},
        {Ui::calibrationOptionsScreen, Ui::calibrationOptionsScreen},
        {Ui::pcControlScreen, Ui::pcControlScreen},
        {Ui::mainMenuScreen, Ui::mainMenuScreen},
    };
    for (const auto& [request, screen] : shows) {
        rig.requestScreen(request);
        EXPECT_EQ(rig.shownScreen(), screen) << request;
    }
}

// Two rigs stand for two runs of the program. The inner block ends the first one before the second
// is built, so what the second shows is what a fresh start finds.
TEST(MainMenu, KeepsTheHighlightedItemForTheRunOnly) {
    testsupport::TempDir keep;
    {
        ScreenRig rig;
        rig.requestScreen(Ui::mainMenuScreen);
        const Sent first = rig.lastScreen();
        ASSERT_EQ(first.screenNumber, Ui::mainMenuScreen);
        EXPECT_EQ(first.number(ScreenKey::SelectedIndex), 0.0);
        // The menu moves down three items with the keys, the display reports each step.
        rig.pressAll({L"Down", L"Down", L"Down"});
        // Leaving for the service screen and coming back builds the menu anew, so the index it
        // shows must come from what was kept: three steps down from item 0 give item 3.
        rig.requestScreen(Ui::internalScreen);
        rig.requestScreen(Ui::mainMenuScreen);
        EXPECT_EQ(rig.lastScreen().number(ScreenKey::SelectedIndex), 3.0);
        // A fractional index is truncated when it is kept.
        rig.edit(*rig.lastScreen().find(ScreenKey::SelectedIndex), 2.7);
        // Leaving the menu comes before the kept value is read: the edit to 2.7 must by then have
        // been stored as 2, not rounded to 3.
        rig.requestScreen(Ui::internalScreen);
        EXPECT_EQ(ParameterStore::getInt(ParameterId::mainMenuSelection, -1), 2);
    }
    // A new run of the program starts at the first item: the parameter has no EEPROM cell.
    ScreenRig again;
    // The first run left the selection at 2, so a 0 here shows that the value did not carry over.
    again.requestScreen(Ui::mainMenuScreen);
    EXPECT_EQ(again.lastScreen().number(ScreenKey::SelectedIndex), 0.0);
}

// The same fallback is checked on two paths: where start-up ends without a sensor, and what an
// explicit request for the main menu leads to later. In the second case the current group must be
// the settings as well, not only the screen.
TEST(MainMenu, WithoutAMeasuringModeTheInstrumentSettingsShowInstead) {
    RigOptions options;
    options.head = HeadProfile::noSensor();
    ScreenRig rig(options);
    EXPECT_EQ(rig.shownScreen(), Ui::instrumentSettingsScreen);
    rig.requestScreen(Ui::mainMenuScreen);
    EXPECT_EQ(rig.shownScreen(), Ui::instrumentSettingsScreen);
    EXPECT_EQ(rig.ui().currentScreenGroup(), UiManager::settings);
}

// The battery symbol stands in the top right corner of every screen that has one, from the
// screen's first picture on: the battery need not change before it shows.
TEST(BatterySymbol, ShowsOnEveryScreenThatHasOneAtOnce) {
    // The right and bottom edges of a RECT lie outside it, so this covers columns 300 to 319 and
    // rows 0 to 25.
    constexpr RECT corner{300, 0, 320, 26};
    const struct {
        const char* name;
        int screen;
    } screens[] = {
        {"main menu", Ui::mainMenuScreen},     {"log settings", Ui::logSettingsScreen},
        {"log files", Ui::logFilesScreen},     {"service", Ui::internalScreen},
        {"diagnostic", Ui::diagnosticScreen},  {"instrument settings", Ui::instrumentSettingsScreen},
        {"battery", Ui::batteryScreen},
    };
    ScreenRig rig(screentest::fixedBoard());
    rig.advance(2100);  // the power manager has read the battery
    for (const auto& s : screens) {
        SCOPED_TRACE(s.name);
        // The detour puts a different screen up before each one tested, so that each is newly
        // opened. The check on its own corner shows that the board's battery does give a symbol,
        // without which a missing one further on would prove nothing.
        rig.requestScreen(Ui::calibrationOptionsScreen);
        ASSERT_GT(screentest::ScreenPicture().count(corner, screentest::ink), 0);
        rig.requestScreen(s.screen);
        ASSERT_EQ(rig.shownScreen(), s.screen);
        // The clock has not been advanced since the request, so no later battery reading can have
        // supplied the symbol.
        EXPECT_GT(screentest::ScreenPicture().count(corner, screentest::ink), 0);
    }
}

// The percentage moves in steps of five without interpolation: 3701 mV still gives 35 and 3702 mV
// gives 40. Outside the table the ends hold, so 0 mV gives 0 and 5000 mV gives 100.
TEST(BatteryScreen, PercentTableEdges) {
    const struct {
        int millivolts;
        int percent;
    } cases[] = {{0, 0}, {3307, 0}, {3308, 0}, {3435, 5}, {3701, 35}, {3702, 40}, {4127, 95}, {4128, 100}, {5000, 100}};
    for (const auto& c : cases) {
        EXPECT_EQ(UiManagerBatteryScreenState::batteryPercent(c.millivolts), c.percent) << c.millivolts;
    }
}

// The tests count seconds exactly: each tick moves the manual clock by one second and returns the
// last message sent in it. A test that advances the clock in any other way has to take those
// seconds into its count.
class BatteryScreenTest : public testing::Test {
protected:
    // One second of the screen, and what it says.
    Sent tick() {
        // Earlier messages are dropped first, so the last one found belongs to this second.
        rig.clearSent();
        rig.advance(1000);
        const auto sent = rig.sent();
        EXPECT_FALSE(sent.empty());
        // The expectation above does not end the function, so an empty list still gets here. An
        // empty parameter message is returned then, because taking the last element of an empty
        // vector is undefined.
        return sent.empty() ? Sent(Sent::params) : sent.back();
    }
    void enter(int millivolts, bool charger) {
        // The board is set before the screen is requested, so the screen meets this battery and
        // charger state from its first tick on.
        rig.board().setBattery(millivolts, charger ? 12000 : 5000, charger);
        rig.requestScreen(Ui::batteryScreen);
    }

    ScreenRig rig;
};

// The whole run takes 71 ticks: ten of collecting, sixty of countdown, and one more on which the
// instrument switches off.
TEST_F(BatteryScreenTest, CountsDownAndSwitchesOffAtTheExactTick) {
    enter(3710, false);  // 40 percent, no charger
    for (int second = 1; second <= 10; ++second) {
        const Sent s = tick();
        // The text tells what is left after the tick: the first says 9 seconds, the ninth "1
        // second." and the tenth 0 seconds, in the plural again.
        const int left = 10 - second;
        EXPECT_EQ(s.text(ScreenKey::Instructions),
                  L"Please wait " + std::to_wstring(left) + (left == 1 ? L" second." : L" seconds."));
        EXPECT_EQ(s.text(ScreenKey::BatteryPercent), L"");
    }
    for (int left = 60; left >= 1; --left) {
        const Sent s = tick();
        EXPECT_EQ(s.text(ScreenKey::Instructions),
                  L"Battery charge is within range. Shutdown in " + std::to_wstring(left) +
                      (left == 1 ? L" second." : L" seconds."));
        EXPECT_EQ(s.text(ScreenKey::BatteryPercent), L"Battery at 40% (3710)");
        // An assertion rather than an expectation: once the shutdown has come too early, the
        // remaining ticks would only repeat the failure.
        ASSERT_FALSE(rig.shutDownRequested()) << left;
    }
    // The tick before this one still said 1 second and had not asked for the shutdown; this one
    // must.
    tick();
    EXPECT_TRUE(rig.shutDownRequested());
}

TEST_F(BatteryScreenTest, ChargingCycleAndLeavingSwitchesTheChargerOn) {
    enter(3600, true);  // 25 percent with the charger
    // The first tick sees the charger appear and restarts: ten seconds of collecting follow.
    EXPECT_EQ(tick().text(ScreenKey::Instructions), L"Please wait 10 seconds.");
    // These ten ticks use up the collecting time, from 9 seconds left down to 0, and the tick
    // after them gives the first verdict.
    for (int i = 0; i < 10; ++i) tick();
    Sent s = tick();
    EXPECT_EQ(s.text(ScreenKey::Instructions), L"Instrument is charging.\nNext screen update in  10:00 minutes.");
    EXPECT_TRUE(rig.chargerEnabled());
    // From 10:00, which is 600 seconds, 599 ticks leave 0:01. The seconds have two digits, the
    // minutes no leading zero. On this tick the charger is already off, before the text reaches
    // 0:00.
    for (int i = 0; i < 599; ++i) s = tick();
    EXPECT_EQ(s.text(ScreenKey::Instructions), L"Instrument is charging.\nNext screen update in  0:01 minutes.");
    EXPECT_FALSE(rig.chargerEnabled());
    // The pause: the charger is off for ten seconds and the text stays at 0:00; the tenth
    // switches it on again for the next cycle.
    for (int i = 0; i < 10; ++i) {
        s = tick();
        EXPECT_EQ(s.text(ScreenKey::Instructions), L"Instrument is charging.\nNext screen update in  0:00 minutes.");
        EXPECT_EQ(rig.chargerEnabled(), i == 9) << i;
    }
    // A full cycle is 610 ticks from one 10:00 to the next: 600 counted down, of which the last
    // shows 0:00, and nine more at 0:00 before this one.
    s = tick();
    EXPECT_EQ(s.text(ScreenKey::Instructions), L"Instrument is charging.\nNext screen update in  10:00 minutes.");
    EXPECT_TRUE(rig.chargerEnabled());
    // Unplugging restarts the collection.
    rig.board().setBattery(3600, 5000, false);
    // The tick that notices the change restarts the count and does not use up a second of it, so
    // it says 10, where a screen just opened says 9 after its first tick.
    s = tick();
    EXPECT_EQ(s.text(ScreenKey::Instructions), L"Please wait 10 seconds.");
    EXPECT_EQ(s.text(ScreenKey::ChargerStatus), L"Charger is disconnected");
    EXPECT_FALSE(rig.chargerEnabled());
    // The charger is off at this moment because the screen is collecting. Leaving must switch it
    // on again, even with no charger plugged in, or it would stay off behind the other screens.
    rig.requestScreen(Ui::internalScreen);
    EXPECT_TRUE(rig.chargerEnabled());
    // Nothing more is sent after leaving.
    rig.clearSent();
    // Three seconds would have brought three more texts if the screen's tick were still running.
    rig.advance(3000);
    for (const Sent& sent : rig.sent()) EXPECT_FALSE(sent.has(ScreenKey::Instructions));
}

TEST_F(BatteryScreenTest, AboveFiftyPercentWaitsAndWithTheChargerAsksToUnplug) {
    enter(3900, false);  // 60 percent
    Sent s;
    // Ten ticks of collecting and one for the verdict. At 60 percent there is no countdown, only
    // the notice that the instrument waits for the battery to drain.
    for (int i = 0; i < 11; ++i) s = tick();
    EXPECT_EQ(s.text(ScreenKey::Instructions), L"Instrument will turn itself off after battery is less than 50%.");
    EXPECT_FALSE(rig.chargerEnabled());
    rig.board().setBattery(3720, 12000, true);  // 45 percent, charger plugged: restart
    // One tick more than above, because the first is spent on noticing the charger and restarting.
    // At 45 percent the battery is in range, so the request is to unplug, where 25 percent led to
    // charging.
    for (int i = 0; i < 12; ++i) s = tick();
    EXPECT_EQ(s.text(ScreenKey::Instructions), L"Please disconnect charger.");
    // Unplugged now: the countdown starts at once, without a new collection.
    rig.board().setBattery(3720, 5000, false);
    s = tick();
    EXPECT_EQ(s.text(ScreenKey::Instructions), L"Battery charge is within range. Shutdown in 60 seconds.");
}

TEST(DiagnosticScreen, PollsTheHeadAndShowsAveragesEveryFifthReply) {
    ScreenRig rig;
    // The value is on the board before the screen opens; it is the 3700 expected as the board
    // reading at the end of the polling.
    rig.board().setAnalog(14, 0, 3700);
    rig.requestScreen(Ui::diagnosticScreen);
    const Sent screen = rig.lastScreen();
    EXPECT_EQ(screen.text(ScreenKey::SlowValue), L"15");
    EXPECT_EQ(screen.text(ScreenKey::FastValue), L"Fast Channel");
    EXPECT_EQ(screen.text(ScreenKey::MuxValue), L"VDD5V Current");
    EXPECT_EQ(screen.text(ScreenKey::SlowCurrentValue), L"");
    EXPECT_EQ(screen.text(ScreenKey::Version1).substr(0, 10), L"H/W  PCB: ");
    // Choose the "+15V" fast channel and the "Batt Voltage" board channel.
    rig.select(rig.commandIndex(ScreenKey::Fast6Command));
    rig.select(rig.commandIndex(ScreenKey::Mux7Command));
    EXPECT_EQ(rig.latest(ScreenKey::FastValue)->value.get<Ui::UiString>()->text(), L"+15V");
    rig.head().clearCalls();
    rig.clearSent();
    for (int i = 0; i < 5; ++i) {
        // The clock moves one polling interval at a time, and each step waits until its command
        // has reached the head. A single jump of a second would not show that the polls come one
        // per 200 ms.
        rig.advance(200);
        ASSERT_TRUE(rig.runUntil([&] { return rig.headCommandCount("$AD") >= static_cast<std::size_t>(i + 1); }));
    }
    // The sent messages were cleared before the polling, so an average found here was made from
    // these replies. It comes with the fifth.
    rig.runUntil([&] { return rig.latest(ScreenKey::MuxAvgValue) != nullptr; }, std::chrono::seconds(5));
    // The command carries the channel chosen above, and all five polls must use it. Each is
    // accompanied by one "$WR".
    EXPECT_EQ(rig.headCommandCount("$AD 13"), 5u);
    EXPECT_EQ(rig.headCommandCount("$WR"), 5u);
    const Ui::ScreenParam* board = rig.latest(ScreenKey::MuxCurrentValue);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->value.get<Ui::UiString>()->text(), L"3700");
    // Leaving stops the polling.
    rig.requestScreen(Ui::internalScreen);
    // Cleared after the screen has been left, so a poll sent while it was still open is not
    // counted. The second that follows would have held five polls.
    rig.head().clearCalls();
    rig.advance(1000);
    rig.settle();
    EXPECT_EQ(rig.headCommandCount("$AD"), 0u);
}

// The result is the character right behind the tag. A question mark stands for a tag that is not
// found and for one that ends the reply: in "xA=" the tag is there, but nothing follows it.
TEST(DiagnosticScreen, RelayCharacters) {
    EXPECT_EQ(UiManagerDiagnosticScreenState::relayCharacter("A=1 B=0", "A="), L'1');
    EXPECT_EQ(UiManagerDiagnosticScreenState::relayCharacter("A=1 B=0", "B="), L'0');
    EXPECT_EQ(UiManagerDiagnosticScreenState::relayCharacter("", "A="), L'?');
    EXPECT_EQ(UiManagerDiagnosticScreenState::relayCharacter("xA=", "A="), L'?');
}

}  // namespace
