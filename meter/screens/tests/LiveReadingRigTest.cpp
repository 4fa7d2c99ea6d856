// A reading is shown as live only while the head sends, end to end on the screen rig: a head that
// falls silent leaves the measurement screens without a reading.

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

}  // namespace
