// The exposure and dosage screens on exact pulse lines of the head, end to end on the screen rig:
// where a run stops, how its last figures are brought back to the limit, the dose's one-hour
// stop, and that a run the host started is never stopped by the screens.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meter/screens/ScreenKeys.h"
#include "meter/screens/tests/MeasurementRigSteps.h"

namespace {

using screentest::shownText;
using screentest::ScreenRig;
using screentest::withScreens;
using sim::head::HeadProfile;

constexpr int exposureMode = 4;
constexpr int dosageMode = 10;

std::wstring caption(const ScreenRig& rig, const std::wstring& key) {
    const Ui::ScreenParam* p = rig.latest(key);
    const auto* c = p ? p->value.get<Ui::Command>() : nullptr;
    return c ? c->caption : L"<absent>";
}

std::size_t pulseUpdates(const ScreenRig& rig) {
    std::size_t count = 0;
    for (const auto& sent : rig.sent()) {
        if (sent.has(ScreenKey::PulsesValue)) ++count;
    }
    return count;
}

// One pulse line of the head ("*<value> <pulses> <tenths>" in the exposure mode, "*<value>
// <tenths>" in the dosage mode), waited for until the screen has shown it.
void pulse(ScreenRig& rig, const std::string& line) {
    const std::size_t before = pulseUpdates(rig);
    rig.head().queueStreamBlock("@" + line + "\r\n");
    ASSERT_TRUE(rig.runUntil([&] { return pulseUpdates(rig) > before; }, std::chrono::seconds(10)))
        << "the screen did not show " << line;
}

HeadProfile thermopileWithExposure() {
    HeadProfile head = HeadProfile::thermopile();
    head.modes = {2, exposureMode, 14};
    return head;
}

class PulseScreen : public testing::Test {
protected:
    void open(int mode, HeadProfile head = HeadProfile::photodiode()) {
        head.mode = mode;
        rig.emplace(withScreens(std::move(head), 0));
        rig->requestScreen(Ui::defaultScreen);
        ASSERT_EQ(rig->shownScreen(), mode == exposureMode ? Ui::exposureScreen : Ui::dosageScreen);
        ASSERT_TRUE(rig->runUntil([&] { return rig->head().streaming(); })) << "the head does not stream";
    }
    // The screen of `mode`, its run started with Start.
    void openRunning(int mode) {
        open(mode);
        startStop();
        ASSERT_TRUE(rig->awaitHeadCommand("$__XP R"));
    }
    void choose(const std::wstring& key) { rig->select(rig->commandIndex(key)); }
    void startStop() {
        rig->head().clearCalls();
        choose(ScreenKey::StartStopCommand);
    }
    // The host starts an accumulating run over the USB link, as its continuous-send command does.
    void hostStartsARun() {
        rig->head().clearCalls();
        rig->brain().usbConnectionChanged(true);
        rig->brain().setPcContinuousSendMode(true);
        ASSERT_TRUE(rig->awaitHeadCommand("$__XP R"));
        ASSERT_TRUE(rig->brain().isPcExposureRunning());
    }
    std::wstring text(const std::wstring& key) const { return shownText(*rig, key); }
    // The host's "MZ" 282 as the host link carries it out: the host plugs in, the head's power
    // goes off and comes on again, and the meter takes the head up until it streams again. The
    // head's calls are those since it came on.
    void hostCyclesThePower() {
        rig->brain().usbConnectionChanged(true);
        rig->brain().setHeadPower(false);
        ASSERT_TRUE(rig->runUntil([&] { return !rig->head().powered(); }));
        rig->head().clearCalls();
        rig->brain().setHeadPower(true);
        ASSERT_TRUE(rig->awaitHeadCommand("$__EV 1")) << "the head was not taken up";
        ASSERT_TRUE(rig->awaitHeadThread());
        rig->brain().usbConnectionChanged(false);
        ASSERT_TRUE(rig->awaitHeadThread());
    }

    std::optional<ScreenRig> rig;
};

// ---- exposure ----

TEST_F(PulseScreen, TheExposureStopsAtItsLimitAndBringsTheFiguresBackToIt) {
    const struct {
        const char* name;
        const wchar_t* limit;
        std::vector<std::string> lines;
        const wchar_t* reading;
        const wchar_t* pulses;
        const wchar_t* time;
        bool corrected;
    } cases[] = {
        // A record that reaches the time limit came with a pulse at the limit or after it: the run
        // keeps the figures of the record before it, at the limit's time.
        {"timeout 10 s reached on its second", L"Timeout3Command", {"*1.0 90 95", "*2.0 100 105"},
         L"1.000", L"90", L"00:00:10", true},
        {"timeout 10 s passed", L"Timeout3Command", {"*2.0 100 90", "*5.0 130 120"},
         L"2.000", L"100", L"00:00:10", true},
        {"100 pulses passed: interpolated", L"Pulses7Command", {"*1.0 90 40", "*2.0 110 60"},
         L"1.500", L"100", L"00:00:05", true},
        {"100 pulses reached exactly", L"Pulses7Command", {"*1.0 90 40", "*2.0 100 60"},
         L"2.000", L"100", L"00:00:06", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(exposureMode);
        choose(c.limit);
        startStop();
        ASSERT_TRUE(rig->awaitHeadCommand("$__XP R"));
        for (std::size_t i = 0; i + 1 < c.lines.size(); ++i) {
            pulse(*rig, c.lines[i]);
            EXPECT_EQ(caption(*rig, ScreenKey::StartStopCommand), L"Stop") << "stopped before its limit";
        }
        rig->head().clearCalls();
        rig->debug().clear();
        pulse(*rig, c.lines.back());
        EXPECT_EQ(caption(*rig, ScreenKey::StartStopCommand), L"Start");
        EXPECT_TRUE(rig->awaitHeadCommand("$__XP I")) << "the head's exposure was not initialised";
        EXPECT_EQ(text(ScreenKey::NumericReading), c.reading);
        EXPECT_EQ(text(ScreenKey::PulsesValue), c.pulses);
        EXPECT_EQ(text(ScreenKey::TimeValue), c.time);
        EXPECT_EQ(rig->debug().contains(L"calculate_proportionality is activate"), c.corrected);
        rig.reset();
    }
}

// A stop method chosen during a run applies at the next record, also when that record lies at the
// same time or pulse count as the one before: the previous record's figures stand, nothing is
// divided by zero.
TEST_F(PulseScreen, ALimitChosenBehindTheRunTakesThePreviousFiguresWhenTheRecordsDoNotMove) {
    const struct {
        const char* name;
        const wchar_t* limit;
        const char* before;
        const char* after;
        const wchar_t* reading;
        const wchar_t* pulses;
        const wchar_t* time;
    } cases[] = {
        // Equal run times: the previous record's pulses and value at the limit's time.
        {"timeout 10 s, both records at 12 s", L"Timeout3Command", "*2.0 50 120", "*3.0 60 120",
         L"2.000", L"50", L"00:00:10"},
        // Equal pulse counts: the previous record's value and time at the limit's count.
        {"10 pulses, both records at 20 pulses", L"Pulses4Command", "*1.0 20 30", "*2.0 20 40",
         L"1.000", L"10", L"00:00:03"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(exposureMode);
        startStop();
        ASSERT_TRUE(rig->awaitHeadCommand("$__XP R"));
        pulse(*rig, c.before);  // manual: no limit yet
        EXPECT_EQ(caption(*rig, ScreenKey::StartStopCommand), L"Stop");
        choose(c.limit);
        pulse(*rig, c.after);
        EXPECT_EQ(caption(*rig, ScreenKey::StartStopCommand), L"Start");
        EXPECT_EQ(text(ScreenKey::NumericReading), c.reading);
        EXPECT_EQ(text(ScreenKey::PulsesValue), c.pulses);
        EXPECT_EQ(text(ScreenKey::TimeValue), c.time);
        rig.reset();
    }
}

TEST_F(PulseScreen, StopPausesTheExposureAndResetClearsItsFigures) {
    open(exposureMode);
    startStop();
    ASSERT_TRUE(rig->awaitHeadCommand("$__XP R"));
    pulse(*rig, "*2.0 30 50");
    EXPECT_EQ(text(ScreenKey::PulsesValue), L"30");
    startStop();
    EXPECT_EQ(caption(*rig, ScreenKey::StartStopCommand), L"Start");
    EXPECT_TRUE(rig->awaitHeadCommand("$__XP P"));
    EXPECT_EQ(rig->headCommandCount("$__XP I"), 0u) << "Stop cleared the exposure";

    startStop();  // runs on from where it stood
    EXPECT_TRUE(rig->awaitHeadCommand("$__XP R"));
    pulse(*rig, "*3.0 40 70");
    EXPECT_EQ(text(ScreenKey::TimeValue), L"00:00:07");

    rig->head().clearCalls();
    choose(ScreenKey::ResetCommand);
    EXPECT_TRUE(rig->awaitHeadCommand("$__XP I"));
    EXPECT_EQ(caption(*rig, ScreenKey::StartStopCommand), L"Start");
    EXPECT_EQ(text(ScreenKey::PulsesValue), L"0");
    EXPECT_EQ(text(ScreenKey::TimeValue), L"00:00:00");
    EXPECT_EQ(text(ScreenKey::NumericReading), L"0.000");
}

TEST_F(PulseScreen, AnExposureTheHostStartedRunsPastEveryLimit) {
    open(exposureMode);
    choose(ScreenKey::Timeout1Command);
    hostStartsARun();
    rig->head().clearCalls();
    pulse(*rig, "*2.0 30 50");
    pulse(*rig, "*4.0 60 100");
    EXPECT_EQ(text(ScreenKey::TimeValue), L"00:00:10");
    EXPECT_EQ(text(ScreenKey::PulsesValue), L"60");
    EXPECT_EQ(rig->headCommandCount("$__XP"), 0u) << "the screen touched the host's run";
    EXPECT_TRUE(rig->brain().isPcExposureRunning());
}

// The Time list ("Time", the third soft key) opens on the stop in force, so Enter keeps it.
TEST_F(PulseScreen, TheTimeListOpensOnTheStopInForce) {
    const struct {
        const char* name;
        std::vector<std::wstring> chosen;  // in order
        const wchar_t* caption;
    } cases[] = {
        {"at first", {}, L"Manual"},
        {"3 Sec", {ScreenKey::Timeout2Command}, L"3 Sec"},
        {"1 Hour", {ScreenKey::Timeout9Command}, L"1 Hour"},
        {"1 Hour, then Manual",
         {ScreenKey::Timeout9Command, ScreenKey::StopManualCommand},
         L"Manual"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(exposureMode);
        for (const std::wstring& key : c.chosen)
            choose(key);
        ASSERT_EQ(text(ScreenKey::StopMethodCaption), c.caption);
        rig->press(L"SoftKey3");  // the Time list
        rig->press(L"Enter");     // the row it opened on
        EXPECT_EQ(text(ScreenKey::StopMethodCaption), c.caption);
        rig.reset();
    }
}

// The stop in force outlives the screen: left for the main menu and entered again, the screen
// shows it and a run stops at it.
TEST_F(PulseScreen, TheStopInForceStaysWhenTheScreenIsEnteredAgain) {
    const struct {
        const char* name;
        const wchar_t* limit;
        const wchar_t* caption;
        double index;
        std::vector<std::string> lines;
        const wchar_t* time;
    } cases[] = {
        {"10 Sec", L"Timeout3Command", L"10 Sec", 1, {"*1.0 90 95", "*2.0 100 105"}, L"00:00:10"},
        {"100 Pulses",
         L"Pulses7Command",
         L"100 Pulses",
         2,
         {"*1.0 90 40", "*2.0 100 60"},
         L"00:00:06"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(exposureMode, thermopileWithExposure());
        choose(c.limit);
        rig->requestScreen(Ui::mainMenuScreen);
        ASSERT_EQ(rig->shownScreen(), Ui::mainMenuScreen);
        rig->requestScreen(Ui::defaultScreen);
        ASSERT_EQ(rig->shownScreen(), Ui::exposureScreen);
        EXPECT_EQ(text(ScreenKey::StopMethodCaption), c.caption);
        EXPECT_EQ(rig->lastScreen().number(ScreenKey::StopMethodIndex), c.index);
        startStop();
        ASSERT_TRUE(rig->awaitHeadCommand("$__XP R"));
        for (const std::string& line : c.lines)
            pulse(*rig, line);
        EXPECT_EQ(caption(*rig, ScreenKey::StartStopCommand), L"Start")
            << "the run went past its limit";
        EXPECT_EQ(text(ScreenKey::TimeValue), c.time);
        rig.reset();
    }
}

TEST_F(PulseScreen, OnlyAHeadThatCountsPulsesOffersThePulseLimits) {
    const struct {
        const char* name;
        HeadProfile head;
        bool pulses;
    } cases[] = {
        {"photodiode (type 5)", HeadProfile::photodiode(), false},
        {"thermopile (type 2)", thermopileWithExposure(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(exposureMode, c.head);
        EXPECT_EQ(rig->lastScreen().flag(ScreenKey::SupportStopPulsesMethod), c.pulses);
        rig.reset();
    }
}

// ---- a power cycle of the head ----

// The head sums a run itself and forgets the sum when its power goes ("$MZ 282"). The run on the
// screen keeps its figures, the head is set adding again, and what it adds comes on top; Stop then
// shows the whole sum.
TEST_F(PulseScreen, ARunKeepsItsFiguresThroughAPowerCycleOfTheHeadAndGoesOnAdding) {
    for (int mode : {exposureMode, dosageMode}) {
        SCOPED_TRACE(mode);
        ASSERT_NO_FATAL_FAILURE(openRunning(mode));
        pulse(*rig, "*3.0 80 30");

        rig->brain().setHeadPower(false);
        ASSERT_TRUE(rig->runUntil([&] { return !rig->head().powered(); }));
        rig->head().clearCalls();
        rig->brain().setHeadPower(true);
        ASSERT_TRUE(rig->awaitHeadCommand("$__XP R")) << "the head was not set adding again";
        ASSERT_TRUE(rig->awaitHeadCommand("$__EV 1"));
        EXPECT_EQ(rig->headCommandCount("$__XP I"), 0u) << "the run was cleared";
        EXPECT_EQ(caption(*rig, ScreenKey::StartStopCommand), L"Stop");

        pulse(*rig, "*0.0 0 0");  // the head's figures after its restart
        EXPECT_EQ(text(ScreenKey::PulsesValue), L"80");
        EXPECT_EQ(text(ScreenKey::TimeValue), L"00:00:03");
        pulse(*rig, "*1.0 10 15");
        EXPECT_EQ(text(ScreenKey::PulsesValue), L"90");
        EXPECT_EQ(text(ScreenKey::TimeValue), L"00:00:04");

        startStop();
        EXPECT_EQ(caption(*rig, ScreenKey::StartStopCommand), L"Start");
        rig->advance(500);
        EXPECT_EQ(text(ScreenKey::NumericReading), L"4.000");
        rig.reset();
    }
}

// A power cycle just before a limit: the run goes on from its figures, and the head's next record
// takes it past the limit, where it stops with its figures brought back to the limit.
TEST_F(PulseScreen, ACycleJustBeforeALimitEndsTheRunAtTheLimit) {
    const struct {
        const char* name;
        const wchar_t* limit;
        const char* before;
        const char* after;  // the head's figures since it came back
        const wchar_t* reading;
        const wchar_t* pulses;
        const wchar_t* time;
    } cases[] = {
        // 100 pulses: from 90 at 4.0 s and 1.0 J to 105 at 5.0 s and 1.5 J.
        {"100 pulses", L"Pulses7Command", "*1.0 90 40", "*0.5 15 10", L"1.333", L"100", L"00:00:04"},
        // 10 s: the figures at 9.5 s, the record before the one at 10.5 s.
        {"10 s", L"Timeout3Command", "*2.0 100 95", "*0.5 10 10", L"2.000", L"100", L"00:00:10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(exposureMode, thermopileWithExposure());
        choose(c.limit);
        startStop();
        ASSERT_TRUE(rig->awaitHeadCommand("$__XP R"));
        pulse(*rig, c.before);
        ASSERT_NO_FATAL_FAILURE(hostCyclesThePower());
        EXPECT_EQ(rig->headCommandCount("$__XP R"), 1u) << "the run was not run again";
        EXPECT_EQ(rig->headCommandCount("$__XP P"), 0u) << "the host's plugging in paused the run";
        EXPECT_EQ(caption(*rig, ScreenKey::StartStopCommand), L"Stop");
        rig->head().clearCalls();
        pulse(*rig, c.after);
        EXPECT_EQ(caption(*rig, ScreenKey::StartStopCommand), L"Start");
        EXPECT_TRUE(rig->awaitHeadCommand("$__XP I"));
        EXPECT_EQ(text(ScreenKey::NumericReading), c.reading);
        EXPECT_EQ(text(ScreenKey::PulsesValue), c.pulses);
        EXPECT_EQ(text(ScreenKey::TimeValue), c.time);
        rig.reset();
    }
}

// An exposure that ended at its limit shows its final figures through a power cycle: the redrawn
// reading is the run's sum, not the empty reading of a meter without statistics.
TEST_F(PulseScreen, AFinishedExposureKeepsItsFiguresThroughAPowerCycle) {
    open(exposureMode);
    choose(ScreenKey::Timeout3Command);
    startStop();
    ASSERT_TRUE(rig->awaitHeadCommand("$__XP R"));
    pulse(*rig, "*2.0 100 90");
    pulse(*rig, "*5.0 130 120");
    ASSERT_EQ(caption(*rig, ScreenKey::StartStopCommand), L"Start");
    ASSERT_EQ(text(ScreenKey::NumericReading), L"2.000");
    ASSERT_NO_FATAL_FAILURE(hostCyclesThePower());
    rig->advance(500);
    EXPECT_EQ(text(ScreenKey::NumericReading), L"2.000");
    EXPECT_EQ(text(ScreenKey::ReadingUnits), L"J");
    EXPECT_EQ(text(ScreenKey::PulsesValue), L"100");
    EXPECT_EQ(text(ScreenKey::TimeValue), L"00:00:10");
    EXPECT_EQ(rig->headCommandCount("$__XP R"), 0u) << "a finished run was run again";
}

// A run left on its screen without Stop is over: a power cycle while another measurement runs does
// not set the head adding.
TEST_F(PulseScreen, ARunLeftWithoutStopIsNotRunAgainByAPowerCycleInAnotherMode) {
    ASSERT_NO_FATAL_FAILURE(openRunning(exposureMode));
    pulse(*rig, "*3.0 80 30");
    rig->brain().headSettings().mode->selectMode(2);
    ASSERT_TRUE(rig->runUntil([&] { return rig->shownScreen() != Ui::exposureScreen; }));
    ASSERT_TRUE(rig->runUntil([&] { return rig->head().streaming(); }));
    ASSERT_NO_FATAL_FAILURE(hostCyclesThePower());
    EXPECT_EQ(rig->headCommandCount("$__XP R"), 0u);
}

// ---- dosage ----

// A cycle in a dose's last minute: the dose goes on from its figures and pauses once the head's
// next figures take it to the hour.
TEST_F(PulseScreen, ADoseCycledInItsLastMinutePausesAtTheHour) {
    ASSERT_NO_FATAL_FAILURE(openRunning(dosageMode));
    pulse(*rig, "*1.0 35950");
    ASSERT_NO_FATAL_FAILURE(hostCyclesThePower());
    EXPECT_EQ(rig->headCommandCount("$__XP R"), 1u) << "the dose was not run again";
    EXPECT_EQ(caption(*rig, ScreenKey::StartStopCommand), L"Stop");
    EXPECT_EQ(text(ScreenKey::TimeValue), L"00:59:55");
    rig->head().clearCalls();
    pulse(*rig, "*0.2 30");
    EXPECT_EQ(caption(*rig, ScreenKey::StartStopCommand), L"Stop");
    EXPECT_EQ(text(ScreenKey::TimeValue), L"00:59:58");
    pulse(*rig, "*0.2 60");
    EXPECT_EQ(caption(*rig, ScreenKey::StartStopCommand), L"Start");
    EXPECT_EQ(text(ScreenKey::TimeValue), L"01:00:01");
    EXPECT_TRUE(rig->awaitHeadCommand("$__XP P"));
    rig->advance(500);
    EXPECT_EQ(text(ScreenKey::NumericReading), L"1.200");
}

TEST_F(PulseScreen, ADosePausesAtOneHourOfRunTimeAndNotATenthBefore) {
    open(dosageMode);
    startStop();
    EXPECT_TRUE(rig->awaitHeadCommand("$__XP I"));
    EXPECT_TRUE(rig->awaitHeadCommand("$__XP R"));
    EXPECT_EQ(text(ScreenKey::TimeValue), L"00:00:00");
    rig->head().clearCalls();
    pulse(*rig, "*1.0 35999");
    EXPECT_EQ(caption(*rig, ScreenKey::StartStopCommand), L"Stop");
    EXPECT_EQ(text(ScreenKey::TimeValue), L"00:59:59");
    EXPECT_EQ(rig->headCommandCount("$__XP"), 0u);

    pulse(*rig, "*1.0 36000");
    EXPECT_EQ(caption(*rig, ScreenKey::StartStopCommand), L"Start");
    EXPECT_EQ(text(ScreenKey::TimeValue), L"01:00:00");
    EXPECT_TRUE(rig->awaitHeadCommand("$__XP P"));
    // Readings are no longer shown once the dose has stopped.
    rig->clearSent();
    rig->advance(200);
    EXPECT_FALSE(rig->lastWith(ScreenKey::GraphicReading));
}

TEST_F(PulseScreen, ADoseTheHostStartedRunsPastTheHour) {
    open(dosageMode);
    hostStartsARun();
    rig->head().clearCalls();
    pulse(*rig, "*1.0 36010");
    EXPECT_EQ(text(ScreenKey::TimeValue), L"01:00:01");
    EXPECT_EQ(rig->headCommandCount("$__XP"), 0u) << "the screen paused the host's run";
    EXPECT_TRUE(rig->brain().isPcExposureRunning());
}

// The simulated head's own pulse lines: a dose counts its pulses as an exposure does.
TEST_F(PulseScreen, ADoseCountsItsPulses) {
    open(dosageMode);
    startStop();
    ASSERT_TRUE(rig->awaitHeadCommand("$__XP R"));
    screentest::stream(*rig, 3);
    const int first = std::stoi(text(ScreenKey::PulsesValue));
    EXPECT_GT(first, 0);
    screentest::stream(*rig, 3);
    EXPECT_GT(std::stoi(text(ScreenKey::PulsesValue)), first);
}

// The accumulating modes sum energy: the head reports an energy unit there, and the screens
// show it.
TEST_F(PulseScreen, TheAccumulatingModesShowTheHeadsEnergyUnit) {
    for (int mode : {exposureMode, dosageMode}) {
        SCOPED_TRACE(mode);
        open(mode);
        startStop();
        ASSERT_TRUE(rig->awaitHeadCommand("$__XP R"));
        screentest::stream(*rig, 3);
        const std::wstring unit = text(ScreenKey::ReadingUnits);
        EXPECT_TRUE(unit.ends_with(L"J")) << screentest::narrow(unit);
        EXPECT_EQ(rig->brain().units(), L"J");
        rig.reset();
    }
}

// A host stream restarts a running dose; Stop then shows the sum of the restarted dose in the
// unit's own prefix, and nothing the head sends after the pause changes it.
TEST_F(PulseScreen, AStoppedDoseTheHostRestartedShowsItsSumAndNothingAfterIt) {
    ASSERT_NO_FATAL_FAILURE(openRunning(dosageMode));
    screentest::stream(*rig, 3);
    hostStartsARun();
    screentest::stream(*rig, 2);
    startStop();
    ASSERT_EQ(caption(*rig, ScreenKey::StartStopCommand), L"Start");
    ASSERT_TRUE(rig->awaitHeadCommand("$__XP P"));
    screentest::stream(*rig, 1);
    rig->advance(500);
    const std::wstring sum = text(ScreenKey::NumericReading);
    const std::wstring unit = text(ScreenKey::ReadingUnits);
    EXPECT_FALSE(unit.starts_with(L"f")) << screentest::narrow(sum + L" " + unit);
    screentest::stream(*rig, 3);
    rig->advance(500);
    EXPECT_EQ(text(ScreenKey::NumericReading), sum);
    EXPECT_EQ(text(ScreenKey::ReadingUnits), unit);
}

// A sum that went back to zero but for a rest far below the last digit reads as a zero in the
// unit's own prefix.
TEST_F(PulseScreen, ASumThatIsZeroAtFourDigitsReadsAsZeroInTheUnitsOwnPrefix) {
    for (int mode : {exposureMode, dosageMode}) {
        SCOPED_TRACE(mode);
        ASSERT_NO_FATAL_FAILURE(openRunning(mode));
        pulse(*rig, "*5.55E-17 1 1");
        rig->advance(500);
        EXPECT_EQ(text(ScreenKey::NumericReading), L"0.000");
        EXPECT_EQ(text(ScreenKey::ReadingUnits), L"J");
        rig.reset();
    }
}

// The status a stopped dose shows may be an over-range of the last run: Start judges the reading
// again at once instead of waiting for the next refresh.
TEST_F(PulseScreen, StartingADoseAfterAnOverRangeShowsTheStatusOfTheReadingNow) {
    open(dosageMode);
    startStop();
    ASSERT_TRUE(rig->awaitHeadCommand("$__XP R"));
    // A status word carries no figures of the run: it shows as the reading's status only.
    rig->head().queueStreamBlock("@*Over\r\n");
    ASSERT_TRUE(rig->runUntil([&] {
        rig->advance(70);
        return text(ScreenKey::ReadingStatus) == L"Over";
    }, std::chrono::seconds(10))) << "the screen did not show the status";
    startStop();  // Stop: readings and pulses are no longer shown
    rig->head().queueStreamBlock("@*1.0 20\r\n");
    ASSERT_TRUE(rig->awaitHeadThread());
    rig->advance(70);
    EXPECT_EQ(text(ScreenKey::ReadingStatus), L"Over");

    rig->clearSent();
    startStop();  // Start, without any refresh of the display
    const auto status = rig->lastWith(ScreenKey::ReadingStatus);
    ASSERT_TRUE(status) << "Start did not judge the reading again";
    EXPECT_EQ(status->text(ScreenKey::ReadingStatus), L"");
    EXPECT_EQ(caption(*rig, ScreenKey::StartStopCommand), L"Stop");
}

}  // namespace
