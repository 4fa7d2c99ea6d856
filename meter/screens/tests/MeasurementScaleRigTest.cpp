// The scale of the live measurement screens end to end on the screen rig: reading levels against
// the stored limits, a zoom across settings changes, and the dBm scale with its dB Offset command
// as the range moves on and off dBm.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "meter/screens/ScreenKeys.h"
#include "meter/screens/tests/MeasurementRigSteps.h"

namespace {

using screentest::shownNumber;
using screentest::RigOptions;
using screentest::ScreenRig;
using screentest::stream;
using screentest::streamLines;
using screentest::withScreens;
using sim::head::HeadProfile;
using sim::head::ValueSequence;

bool zoomFlag(const ScreenRig& rig) {
    const Ui::ScreenParam* p = rig.latest(ScreenKey::ZoomCommand);
    const auto* c = p ? p->value.get<Ui::Command>() : nullptr;
    return c != nullptr && c->flag;
}

bool hasDbOffsetCommand(const ScreenRig& rig) {
    const Ui::ScreenParam* p = rig.latest(ScreenKey::dBOffsetCommand);
    const auto* c = p ? p->value.get<boost::optional<Ui::Command>>() : nullptr;
    return c && *c;
}

HeadProfile thermopileReading(double value) {
    HeadProfile head = HeadProfile::thermopile();
    head.values = ValueSequence::constant(value);
    return head;
}

// The host selects a range of the head; the head reports the setting changed and the meter reads
// its settings again.
void selectRange(ScreenRig& rig, int range) {
    const std::uint32_t before = rig.ui().sequence();
    rig.head().clearCalls();
    rig.brain().sendPcMessageToAnalogModule("$WN " + std::to_string(range), 0);
    ASSERT_TRUE(rig.awaitHeadCommand("$WN"));
    for (int i = 0; i < 50 && rig.ui().sequence() == before; ++i) stream(rig, 1);
    ASSERT_NE(rig.ui().sequence(), before) << "the screen never heard of the new range";
    stream(rig, 2);
}

TEST(ReadingLevels, EachLimitStartsTheLevelAboveItWhenLevelsAreOn) {
    RigOptions options = withScreens(thermopileReading(1.0), 0);
    const auto screens = options.before;
    options.before = [&](board::BoardState& board, sim::head::SimulatedHead& head) {
        screens(board, head);
        ParameterStore::setInt(ParameterId::readingLevelsOn, 1, true);
    };
    ScreenRig rig(options);
    rig.requestScreen(Ui::defaultScreen);
    ASSERT_DOUBLE_EQ(rig.lastScreen().number(ScreenKey::ScaleMax), 30.0);
    // Default limits: 30, 60 and 90 % of the 30 W scale.
    const struct {
        const char* line;
        double level;
    } cases[] = {
        {"*8.99000E+00", 1}, {"*9.00000E+00", 2}, {"*1.79900E+01", 2}, {"*1.80000E+01", 3},
        {"*2.69900E+01", 3}, {"*2.70000E+01", 4}, {"*Over", 4},         {"*0.00000E+00", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        streamLines(rig, {c.line});
        EXPECT_DOUBLE_EQ(shownNumber(rig, ScreenKey::GraphicReadingLevel), c.level);
    }
}

TEST(ReadingLevels, TheStoredLimitsMoveTheLevelsAndOffMeansNoLevelIsSent) {
    const struct {
        const char* name;
        int on;
        double level;
    } cases[] = {{"on, limits 10/20/50 %", 1, 3.0}, {"off", 0, -12345.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RigOptions options = withScreens(thermopileReading(1.0), 0);
        const auto screens = options.before;
        const int on = c.on;
        options.before = [screens, on](board::BoardState& board, sim::head::SimulatedHead& head) {
            screens(board, head);
            ParameterStore::setInt(ParameterId::readingLevelsOn, on, true);
            ParameterStore::setInt(ParameterId::readingLevel1, 10, true);
            ParameterStore::setInt(ParameterId::readingLevel2, 20, true);
            ParameterStore::setInt(ParameterId::readingLevel3, 50, true);
        };
        ScreenRig rig(options);
        rig.requestScreen(Ui::defaultScreen);
        rig.clearSent();
        streamLines(rig, {"*9.00000E+00"});  // 30 %
        const auto level = rig.lastWith(ScreenKey::GraphicReadingLevel);
        EXPECT_DOUBLE_EQ(level ? level->number(ScreenKey::GraphicReadingLevel) : -12345.0, c.level);
    }
}

TEST(ZoomAcrossChanges, ASettingsChangeInsideTheDecadeKeepsTheZoomAndARangeInAnotherDecadeEndsIt) {
    ScreenRig rig(withScreens(thermopileReading(1.5), 0));
    rig.requestScreen(Ui::defaultScreen);
    selectRange(rig, 0);  // 30 W
    ASSERT_DOUBLE_EQ(shownNumber(rig, ScreenKey::ScaleMax), 30.0);
    rig.select(rig.commandIndex(ScreenKey::ZoomCommand));
    ASSERT_TRUE(zoomFlag(rig));
    EXPECT_DOUBLE_EQ(shownNumber(rig, ScreenKey::ScaleMin), -1.5);
    EXPECT_DOUBLE_EQ(shownNumber(rig, ScreenKey::ScaleMax), 4.5);

    // Twice the scale, 60 W: still the same decade.
    rig.brain().setScaleFactor(2.0);
    stream(rig, 3);
    EXPECT_TRUE(zoomFlag(rig));
    EXPECT_DOUBLE_EQ(shownNumber(rig, ScreenKey::ScaleMin), -1.5);
    EXPECT_DOUBLE_EQ(shownNumber(rig, ScreenKey::ScaleMax), 4.5);

    // Ten times, 300 W: another decade.
    rig.brain().setScaleFactor(10.0);
    stream(rig, 3);
    EXPECT_FALSE(zoomFlag(rig));
    EXPECT_DOUBLE_EQ(shownNumber(rig, ScreenKey::ScaleMin), 0.0);
    EXPECT_DOUBLE_EQ(shownNumber(rig, ScreenKey::ScaleMax), 300.0);

    // Zoomed again, then the 3 W range: 30 W in display units, one decade down.
    rig.brain().setScaleFactor(1.0);
    stream(rig, 3);
    rig.select(rig.commandIndex(ScreenKey::ZoomCommand));
    ASSERT_TRUE(zoomFlag(rig));
    selectRange(rig, 1);
    EXPECT_FALSE(zoomFlag(rig));
    EXPECT_DOUBLE_EQ(shownNumber(rig, ScreenKey::ScaleMax), 3.0);
}

// With an Offset the readings lie around zero, where a window of ±10 % of the reading is next to
// nothing: the line graph keeps one window that holds them all instead of moving with each.
TEST(LineGraphZoomRate, ReadingsAroundZeroKeepOneWindowThatHoldsThem) {
    ScreenRig rig(withScreens(thermopileReading(1.5), 2));
    rig.requestScreen(Ui::defaultScreen);
    ASSERT_EQ(rig.shownScreen(), Ui::lineGraphScreen);
    stream(rig, 8);
    rig.select(rig.commandIndex(ScreenKey::OffsetCommand));
    ASSERT_TRUE(std::isfinite(rig.brain().headOffset()));
    rig.select(rig.commandIndex(ScreenKey::ZoomRateCommand));  // ±50 %
    rig.select(rig.commandIndex(ScreenKey::ZoomRateCommand));  // ±10 %
    streamLines(rig, {"*1.50000E+00"});

    const auto scaleChanges = [&] {
        int changes = 0;
        for (const auto& sent : rig.sent())
            changes += sent.has(ScreenKey::ScaleMin) ? 1 : 0;
        return changes;
    };
    rig.clearSent();
    const double lines[] = {1.51, 1.49, 1.505, 1.495, 1.5, 1.51, 1.49};
    for (double value : lines) {
        char line[32];
        std::snprintf(line, sizeof line, "*%.5E", value);
        streamLines(rig, {line});
        SCOPED_TRACE(line);
        EXPECT_LE(shownNumber(rig, ScreenKey::ScaleMin), value - 1.5);
        EXPECT_GE(shownNumber(rig, ScreenKey::ScaleMax), value - 1.5);
    }
    EXPECT_LE(scaleChanges(), 1) << "the window moved with the readings";
    EXPECT_LT(shownNumber(rig, ScreenKey::ScaleMin), -0.01);
    EXPECT_GT(shownNumber(rig, ScreenKey::ScaleMax), 0.01);
}

TEST(DbmScale, RunsFromTenDecibelsBelowTheLastRangeToTheFirstAndDbOffsetGoesWithIt) {
    ScreenRig rig(withScreens(screentest::photodiodeOnDbm(), 0));
    rig.requestScreen(Ui::defaultScreen);
    stream(rig, 8);
    // 30 µW is -15.23 dBm, 30 mW is 14.77 dBm.
    EXPECT_NEAR(shownNumber(rig, ScreenKey::ScaleMin), 10.0 * std::log10(30e-6 / 1e-3) - 10.0, 1e-9);
    EXPECT_NEAR(shownNumber(rig, ScreenKey::ScaleMax), 10.0 * std::log10(30e-3 / 1e-3), 1e-9);
    ASSERT_TRUE(hasDbOffsetCommand(rig));
    rig.select(rig.latest(ScreenKey::dBOffsetCommand)->value.get<boost::optional<Ui::Command>>()->get().index);
    ASSERT_TRUE(std::isfinite(rig.brain().dbmReference()));

    // Off dBm, on the 3 mW range: a plain scale and no dB Offset.
    selectRange(rig, 1);
    EXPECT_FALSE(hasDbOffsetCommand(rig));
    EXPECT_DOUBLE_EQ(shownNumber(rig, ScreenKey::ScaleMin), 0.0);
    EXPECT_NEAR(shownNumber(rig, ScreenKey::ScaleMax), 3e-3, 1e-15);
    EXPECT_EQ(rig.latest(ScreenKey::ReadingUnits)->value.get<Ui::UiString>()->text(), L"mW");

    // Back on dBm, the command returns.
    selectRange(rig, -2);
    EXPECT_TRUE(hasDbOffsetCommand(rig));
}

}  // namespace
