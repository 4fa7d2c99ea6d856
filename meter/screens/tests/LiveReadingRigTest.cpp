// A reading is shown as live only while the head sends, end to end on the screen rig: a head that
// falls silent leaves the measurement screens without a reading, and a head whose power the host
// switches off and on again is taken up afresh and streams again, with its time stamps.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "meter/screens/ScreenKeys.h"
#include "meter/screens/tests/MeasurementRigSteps.h"

namespace {

using screentest::inMode;
using screentest::RigOptions;
using screentest::ScreenRig;
using screentest::shownFlag;
using screentest::shownNumber;
using screentest::shownText;
using screentest::stream;
using screentest::streamLines;
using screentest::withScreens;
using sim::head::HeadProfile;
using sim::head::ValueSequence;

HeadProfile rampingThermopile() {
    HeadProfile head = HeadProfile::thermopile();
    head.values = ValueSequence::ramp(0.5, 2.5, 20);
    return head;
}

// The clock runs on while the head sends nothing, a tenth of a second at a time as the mediator's
// timers see it.
void headQuietFor(ScreenRig& rig, std::uint64_t ms) {
    for (std::uint64_t passed = 0; passed < ms; passed += 100) rig.advance(100);
}

// What every measurement screen shows without a reading: no number (the unit stays), no bar,
// needle or point.
void expectNoReading(const ScreenRig& rig) {
    EXPECT_EQ(shownText(rig, ScreenKey::NumericReading), L"");
    EXPECT_TRUE(std::isnan(shownNumber(rig, ScreenKey::GraphicReading)))
        << shownNumber(rig, ScreenKey::GraphicReading);
}

void expectReading(const ScreenRig& rig) {
    EXPECT_NE(shownText(rig, ScreenKey::NumericReading), L"");
    EXPECT_TRUE(std::isfinite(shownNumber(rig, ScreenKey::GraphicReading)));
}

// The number and the bar go and come together: both show a reading, or neither does.
void expectNumberAndBarTogether(const ScreenRig& rig) {
    EXPECT_EQ(shownText(rig, ScreenKey::NumericReading).empty(),
              std::isnan(shownNumber(rig, ScreenKey::GraphicReading)))
        << "number '" << screentest::narrow(shownText(rig, ScreenKey::NumericReading)) << "', bar "
        << shownNumber(rig, ScreenKey::GraphicReading);
}

// ---- a head that stops sending ----

struct QuietCase {
    const char* name;
    std::function<RigOptions()> options;
    int screen;
    // The head's readings up to the silence, once the screen is shown.
    std::function<void(ScreenRig&)> readings;
    // What else the screen shows of a reading, before and after.
    std::function<void(const ScreenRig&, bool live)> alsoShown;
};

void streamSome(ScreenRig& rig) { stream(rig, 3); }

const QuietCase quietCases[] = {
    {"bar graph", [] { return withScreens(rampingThermopile(), UiManager::barGraph); },
     Ui::barChartScreen, streamSome, nullptr},
    {"needle", [] { return withScreens(rampingThermopile(), UiManager::needle); },
     Ui::needleScreen, streamSome, nullptr},
    {"line graph", [] { return withScreens(rampingThermopile(), UiManager::lineGraph); },
     Ui::lineGraphScreen, streamSome, nullptr},
    {"numeric", [] { return withScreens(rampingThermopile(), UiManager::numeric); },
     Ui::numericScreen, streamSome, nullptr},
    {"energy, waiting for the next pulse",
     [] { return withScreens(inMode(HeadProfile::thermopile(), {2, 3, 14}, 3), UiManager::barGraph); },
     Ui::barChartScreen,
     [](ScreenRig& rig) { streamLines(rig, {"*2.5E+000", "*WAITING"}); },
     [](const ScreenRig& rig, bool live) { EXPECT_EQ(shownFlag(rig, ScreenKey::EnergyReady), live); }},
    {"position",
     [] { return withScreens(inMode(HeadProfile::beamPosition(), {2, 3, 5, 14}, 5), 0, 5); },
     Ui::positionScreen, streamSome,
     [](const ScreenRig& rig, bool live) {
         EXPECT_EQ(std::isfinite(shownNumber(rig, ScreenKey::ReadingX)), live);
         EXPECT_EQ(std::isfinite(shownNumber(rig, ScreenKey::ReadingSize)), live);
     }},
};

TEST(QuietHead, AfterASecondWithoutReadingsNoScreenShowsTheLastOneAsLiveAndTheNextBringsItBack) {
    for (const QuietCase& c : quietCases) {
        SCOPED_TRACE(c.name);
        ScreenRig rig(c.options());
        rig.requestScreen(Ui::defaultScreen);
        ASSERT_EQ(rig.shownScreen(), c.screen);
        c.readings(rig);
        rig.advance(500);
        expectReading(rig);
        if (c.alsoShown) c.alsoShown(rig, true);

        headQuietFor(rig, 1600);
        expectNoReading(rig);
        if (c.alsoShown) c.alsoShown(rig, false);

        c.readings(rig);
        rig.advance(500);
        expectReading(rig);
        if (c.alsoShown) c.alsoShown(rig, true);
    }
}

// Readings that stop for less than a second are no silence: the reading stays.
TEST(QuietHead, AShortPauseKeepsTheReading) {
    ScreenRig rig(withScreens(rampingThermopile(), UiManager::barGraph));
    rig.requestScreen(Ui::defaultScreen);
    stream(rig, 3);
    for (int i = 0; i < 5; ++i) {
        headQuietFor(rig, 700);
        expectReading(rig);
        stream(rig, 1);
    }
}

// ---- the host switches the head's power ----

// The readings the head sent last, as the meter read them.
std::string lastStreamBlock(ScreenRig& rig) {
    std::string last;
    for (const sim::head::HeadCall& call : rig.head().calls()) {
        if (call.kind == sim::head::HeadCall::Kind::streamRead && !call.data.empty()) last = call.data;
    }
    return last;
}

std::size_t firstIndexOf(const std::vector<std::string>& commands, const std::string& prefix) {
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (commands[i].rfind(prefix, 0) == 0) return i;
    }
    return commands.size();
}

// The commands the head took from a switching on up to the next, from the first such stretch in
// which the head was identified and then asked for its stamps: the take-up after the power came
// back. (Commands sent while the meter cycles the power fail on a head that is off or still
// coming up; those stretches hold them without an identification.)
std::vector<std::string> commandsOfTheTakeUp(ScreenRig& rig) {
    std::vector<std::vector<std::string>> stretches(1);
    for (const sim::head::HeadCall& call : rig.head().calls()) {
        if (call.kind == sim::head::HeadCall::Kind::power && call.value == 1) stretches.emplace_back();
        if (call.kind == sim::head::HeadCall::Kind::transaction) stretches.back().push_back(call.data);
    }
    for (std::size_t i = 1; i < stretches.size(); ++i) {
        const std::size_t stamps = firstIndexOf(stretches[i], "$__TS 2");
        if (firstIndexOf(stretches[i], "$VE") < stamps && stamps < stretches[i].size()) return stretches[i];
    }
    return {};
}

struct PowerCase {
    const char* name;
    enum Way {
        // "$MZ 280", then "$MZ 281" once the screen shows that it has no reading.
        offThenOn,
        // "$MZ 282": switched on again at once.
        cycle,
        // "$MZ 280" on the main menu, then Measure: the meter's commands fail, and the meter
        // cycles the head's power itself.
        meterCycles,
    } way;
};

// Whichever way the power went, the head is taken up afresh; the number and the bar leave and
// come back together.
TEST(HeadPower, AHeadSwitchedOffAndOnIsIdentifiedAfreshAndItsReadingsMoveAgainWithTimeStamps) {
    const PowerCase cases[] = {{"off, then on", PowerCase::offThenOn},
                               {"power cycle", PowerCase::cycle},
                               {"the meter's own power cycle", PowerCase::meterCycles}};
    for (const PowerCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRig rig(withScreens(rampingThermopile(), UiManager::barGraph));
        rig.requestScreen(Ui::defaultScreen);
        ASSERT_EQ(rig.shownScreen(), Ui::barChartScreen);
        stream(rig, 3);
        rig.advance(500);
        expectReading(rig);
        ASSERT_NE(lastStreamBlock(rig).find(" T "), std::string::npos) << lastStreamBlock(rig);

        if (c.way == PowerCase::meterCycles) rig.requestScreen(Ui::mainMenuScreen);
        rig.brain().setHeadPower(false);
        ASSERT_TRUE(rig.runUntil([&] { return !rig.head().powered(); }));
        if (c.way == PowerCase::offThenOn) {
            headQuietFor(rig, 1600);
            expectNoReading(rig);
        }
        for (int step = 0; step < 12; ++step) {
            rig.advance(100);
            expectNumberAndBarTogether(rig);
        }
        rig.head().clearCalls();
        if (c.way == PowerCase::meterCycles) {
            rig.requestScreen(Ui::defaultScreen);
        } else {
            rig.brain().setHeadPower(true);
        }

        // Taken up as a head plugged in: identified and its settings read, then its stream
        // switched on again with the time stamps the screen asked for.
        // Since the head came back: a meter that cycles the power itself has first sent the same
        // commands to the head while it was still off.
        std::vector<std::string> commands;
        ASSERT_TRUE(rig.runUntil([&] {
            commands = commandsOfTheTakeUp(rig);
            return firstIndexOf(commands, "$__TS 2") < commands.size();
        })) << screentest::narrow(rig.debug().text());
        ASSERT_TRUE(rig.awaitHeadThread());
        const std::size_t version = firstIndexOf(commands, "$VE");
        const std::size_t ranges = firstIndexOf(commands, "$AR");
        const std::size_t readings = firstIndexOf(commands, "$__EV 1");
        const std::size_t stamps = firstIndexOf(commands, "$__TS 2");
        EXPECT_LT(version, ranges);
        EXPECT_LT(ranges, readings);
        EXPECT_LT(readings, stamps);
        EXPECT_EQ(rig.shownScreen(), Ui::barChartScreen);
        expectNumberAndBarTogether(rig);

        // The reading moves again, from stamped lines.
        std::vector<double> shown;
        for (int i = 0; i < 3; ++i) {
            stream(rig, 1);
            expectNumberAndBarTogether(rig);
            shown.push_back(shownNumber(rig, ScreenKey::GraphicReading));
        }
        rig.advance(500);
        expectReading(rig);
        EXPECT_NE(shown.front(), shown.back());
        EXPECT_NE(lastStreamBlock(rig).find(" T "), std::string::npos) << lastStreamBlock(rig);
    }
}

}  // namespace
