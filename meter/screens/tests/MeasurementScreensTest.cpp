// The measurement screens end to end: the mediator, the simulated head streaming on the manual
// clock, the display headless with the shipped gui.json.

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "meter/screens/ScreenKeys.h"
#include "meter/screens/tests/MeasurementRigSteps.h"

namespace {

using screentest::RigOptions;
using screentest::ScreenRig;
using screentest::Sent;
using sim::head::HeadProfile;
using screentest::inMode;
using screentest::stream;
using screentest::withScreens;

// Each case sets both remembered kinds, but only one of them can matter. Outside the track mode
// graphType picks the screen, in mode 5 trackType does (the 2 stored as graphType there changes
// nothing), and dosage and exposure follow from the head's mode alone. A stored kind that doesn't
// fit the mode falls back to the first of its family: 5 on a thermopile gives the bar chart, 7 in
// track mode gives position.
TEST(MeasurementScreenChoice, TheModeAndTheRememberedKindChooseTheScreen) {
    const struct {
        const char* name;
        HeadProfile head;
        int graphType;
        int trackType;
        int screen;
        // True where the stored kind is unusable: the fallback screen must then come with a line
        // in the debug log.
        bool invalid;
    } cases[] = {
        {"bar graph", HeadProfile::thermopile(), 0, 5, Ui::barChartScreen, false},
        {"needle", HeadProfile::thermopile(), 1, 5, Ui::needleScreen, false},
        {"line graph", HeadProfile::thermopile(), 2, 5, Ui::lineGraphScreen, false},
        {"numeric", HeadProfile::thermopile(), 3, 5, Ui::numericScreen, false},
        {"pass/fail", HeadProfile::thermopile(), 4, 5, Ui::passFailScreen, false},
        {"pulse chart", HeadProfile::thermopile(), 9, 5, Ui::pulseChartScreen, false},
        {"a kind of the track family", HeadProfile::thermopile(), 5, 5, Ui::barChartScreen, true},
        {"track: position", inMode(HeadProfile::beamPosition(), {2, 5}, 5), 2, 5, Ui::positionScreen, false},
        {"track: stability", inMode(HeadProfile::beamPosition(), {2, 5}, 5), 2, 6, Ui::stabilityScreen, false},
        {"track: no such kind", inMode(HeadProfile::beamPosition(), {2, 5}, 5), 2, 7, Ui::positionScreen, true},
        {"dosage", inMode(HeadProfile::photodiode(), {2, 4, 10, 16}, 10), 2, 5, Ui::dosageScreen, false},
        {"exposure", inMode(HeadProfile::photodiode(), {2, 4, 10, 16}, 4), 2, 5, Ui::exposureScreen, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case, because the stored kinds and the head have to be in place
        // before the first screen is requested.
        ScreenRig rig(withScreens(c.head, c.graphType, c.trackType));
        // defaultScreen is a request and not a screen of its own: what gets shown is resolved from
        // the mode and the stored kind.
        rig.requestScreen(Ui::defaultScreen);
        EXPECT_EQ(rig.shownScreen(), c.screen);
        EXPECT_EQ(rig.ui().currentScreenGroup(), UiManager::measurement);
        // Compared in both directions: a valid kind must leave no such line. Valid cases follow
        // invalid ones in the table, so a line carried over from an earlier rig would fail too.
        EXPECT_EQ(rig.debug().contains(L"Invalid measurement screen in config"), c.invalid);
    }
}

// The rig starts with kind 0 stored, so the 1 and the 3 read back below can only come from the
// screens opened here.
TEST(MeasurementScreenChoice, EachScreenRemembersItselfAndLeavingStopsTheMeasurement) {
    ScreenRig rig(withScreens(HeadProfile::thermopile(), 0, 5));
    rig.requestScreen(Ui::needleScreen);
    EXPECT_EQ(ParameterStore::getInt(ParameterId::measurementScreen, -1), 1);
    rig.requestScreen(Ui::numericScreen);
    EXPECT_EQ(ParameterStore::getInt(ParameterId::measurementScreen, -1), 3);
    rig.requestScreen(Ui::mainMenuScreen);
    // No measurement on the main menu: the statistics answer empty.
    EXPECT_TRUE(std::isnan(rig.brain().statistics().minimum));
    // Coming back by way of the default gives the numeric screen, the last one opened. The main
    // menu in between must not have disturbed the stored 3.
    rig.requestScreen(Ui::defaultScreen);
    EXPECT_EQ(rig.shownScreen(), Ui::numericScreen);
}

TEST(BarGraphScreen, ShowsTheLiveReadingAndZoomsAndOffsetsFromTheSoftKeys) {
    RigOptions options = withScreens(HeadProfile::thermopile(), 0, 5);
    options.head.values = sim::head::ValueSequence::constant(1.5);
    ScreenRig rig(options);
    rig.requestScreen(Ui::defaultScreen);
    ASSERT_EQ(rig.shownScreen(), Ui::barChartScreen);
    // From here lastWith finds only what the readings cause, not what the screen sent when it
    // opened.
    rig.clearSent();
    stream(rig, 8);
    const auto numeric = rig.lastWith(ScreenKey::NumericReading);
    ASSERT_TRUE(numeric) << "no display reading";
    // At the exponent of the 3 W range the head went to on AUTO.
    EXPECT_EQ(numeric->text(ScreenKey::NumericReading), L"1.500");
    const auto graphic = rig.lastWith(ScreenKey::GraphicReading);
    ASSERT_TRUE(graphic);
    // The graph gets the plain number, while the numeric line gets text already rounded to the
    // range's decimals.
    EXPECT_DOUBLE_EQ(graphic->number(ScreenKey::GraphicReading), 1.5);
    EXPECT_EQ(graphic->text(ScreenKey::ReadingStatus), L"");

    // This relies on a scale having been sent since clearSent, which happens when AUTO moves the
    // head to the 3 W range during the eight readings.
    const double full = rig.lastWith(ScreenKey::ScaleMax)->number(ScreenKey::ScaleMax);
    EXPECT_DOUBLE_EQ(full, 3.0);
    rig.select(rig.commandIndex(ScreenKey::ZoomCommand));
    const auto zoomed = rig.lastWith(ScreenKey::ScaleMin);
    ASSERT_TRUE(zoomed);
    // Zoom shows a tenth of the full scale on either side of the reading: 1.5 ± 0.3, so 1.2 to 1.8
    // on the 3 W scale.
    EXPECT_DOUBLE_EQ(zoomed->number(ScreenKey::ScaleMin), 1.5 - full * 0.1);
    EXPECT_DOUBLE_EQ(zoomed->number(ScreenKey::ScaleMax), 1.5 + full * 0.1);
    EXPECT_TRUE(rig.lastWith(ScreenKey::ZoomCommand)->get<Ui::Command>(ScreenKey::ZoomCommand)->flag);
    // The same key switches back, and the full scale must be sent again.
    rig.select(rig.commandIndex(ScreenKey::ZoomCommand));
    EXPECT_DOUBLE_EQ(rig.lastWith(ScreenKey::ScaleMax)->number(ScreenKey::ScaleMax), full);

    // Offset: the present reading becomes the head's zero, and the offset line shows it.
    rig.select(rig.commandIndex(ScreenKey::OffsetCommand));
    // A finite head offset means that one is set; without an offset the value is not finite, which
    // is what the second press checks.
    EXPECT_TRUE(std::isfinite(rig.brain().headOffset()));
    EXPECT_EQ(rig.lastWith(ScreenKey::HasOffset)->flag(ScreenKey::HasOffset), true);
    rig.select(rig.commandIndex(ScreenKey::OffsetCommand));
    EXPECT_FALSE(std::isfinite(rig.brain().headOffset()));
    EXPECT_EQ(rig.lastWith(ScreenKey::HasOffset)->flag(ScreenKey::HasOffset), false);

}

// A reading a hair below the zero that Offset set reads as zero, with no sign before it.
TEST(BarGraphScreen, AReadingThatRoundsToZeroHasNoSign) {
    RigOptions options = withScreens(HeadProfile::thermopile(), 0, 5);
    options.head.values = sim::head::ValueSequence::constant(1.5);
    ScreenRig rig(options);
    rig.requestScreen(Ui::defaultScreen);
    // Offset takes the present reading as zero, so readings of 1.5 have to arrive before it is
    // pressed.
    stream(rig, 8);
    rig.select(rig.commandIndex(ScreenKey::OffsetCommand));
    // 1.4999 less the offset of 1.5 is -0.0001, which three decimals would turn into "-0.000".
    rig.head().setValues(sim::head::ValueSequence::constant(1.4999));
    rig.clearSent();
    stream(rig, 8);
    const auto graphic = rig.lastWith(ScreenKey::GraphicReading);
    ASSERT_TRUE(graphic);
    // Without a value truly below zero the text check further down would prove nothing.
    ASSERT_LT(graphic->number(ScreenKey::GraphicReading), 0.0);
    const auto numeric = rig.lastWith(ScreenKey::NumericReading);
    ASSERT_TRUE(numeric);
    EXPECT_EQ(numeric->text(ScreenKey::NumericReading), L"0.000");
}

TEST(NeedleScreen, TheLabelFormatterOutlivesItsScreen) {
    ScreenRig rig(withScreens(HeadProfile::thermopile(), 1, 5));
    rig.requestScreen(Ui::defaultScreen);
    ASSERT_EQ(rig.shownScreen(), Ui::needleScreen);
    const Sent needle = rig.lastScreen();
    const auto* formatter = needle.get<Ui::ScreenParamValue::NumberFormatter>(ScreenKey::LabelFormatter);
    ASSERT_TRUE(formatter && !formatter->empty());
    // The copy is used after the needle screen has been replaced, so it must not depend on
    // anything that screen owned.
    const Ui::ScreenParamValue::NumberFormatter copy = *formatter;
    const double maximum = needle.number(ScreenKey::ScaleMax);
    const std::wstring label = copy(maximum);
    EXPECT_EQ(label, needle.text(ScreenKey::ScaleMaxText));
    rig.requestScreen(Ui::barChartScreen);
    std::wstring later;
    // Called from another thread, as a display may do. The join comes before `later` is read, so
    // the two threads never touch it at once.
    std::thread display([&] { later = copy(maximum); });
    display.join();
    EXPECT_EQ(later, label);
}

TEST(NeedleScreen, PersistenceKeepsTheExtremesWhileOn) {
    RigOptions options = withScreens(HeadProfile::thermopile(), 1, 5);
    // The extremes 2.0 and 0.5 stand inside the list, so neither the first nor the last value can
    // pass for them.
    options.head.values = sim::head::ValueSequence::list({{1.0, ""}, {2.0, ""}, {0.5, ""}, {1.5, ""}});
    ScreenRig rig(options);
    rig.requestScreen(Ui::defaultScreen);
    rig.select(rig.commandIndex(ScreenKey::PersistCommand));
    EXPECT_EQ(rig.lastWith(ScreenKey::ShowPersistence)->flag(ScreenKey::ShowPersistence), true);
    stream(rig, 5);
    const auto extremes = rig.lastWith(ScreenKey::ReadingMin);
    ASSERT_TRUE(extremes);
    EXPECT_EQ(extremes->text(ScreenKey::ReadingMin), L"0.500");
    EXPECT_EQ(extremes->text(ScreenKey::ReadingMax), L"2.000");
    rig.select(rig.commandIndex(ScreenKey::PersistCommand));
    // Switching off sends empty texts, so the old extremes do not stay on the screen.
    EXPECT_EQ(rig.lastWith(ScreenKey::ReadingMin)->text(ScreenKey::ReadingMin), L"");
    EXPECT_EQ(rig.lastWith(ScreenKey::ShowPersistence)->flag(ScreenKey::ShowPersistence), false);
}

TEST(NumericScreen, ResetWithAHeadWithoutStatisticsDoesNothingHarmful) {
    ScreenRig rig(withScreens(HeadProfile::pyroelectricEnergy(), 3, 5));
    rig.requestScreen(Ui::numericScreen);
    ASSERT_EQ(rig.shownScreen(), Ui::numericScreen);
    EXPECT_EQ(rig.lastScreen().flag(ScreenKey::ShowTotal), false);
    // Reset is offered even though this head shows no total; pressing it must leave the screen as
    // it was.
    rig.select(rig.commandIndex(ScreenKey::ResetCommand));
    EXPECT_EQ(rig.shownScreen(), Ui::numericScreen);
}

TEST(ZeroingScreen, RunsToTheHeadsOutcomeAndSaves) {
    ScreenRig rig;
    rig.requestScreen(Ui::zeroingScreen);
    ASSERT_EQ(rig.shownScreen(), Ui::zeroingScreen);
    EXPECT_EQ(rig.lastScreen().text(ScreenKey::ZeroingTitle), L"Zeroing Instrument");
    rig.select(rig.commandIndex(ScreenKey::StartAbortCommand));
    EXPECT_TRUE(rig.awaitHeadCommand("$ZE"));
    EXPECT_EQ(rig.lastWith(ScreenKey::ZeroingState)->text(ScreenKey::ZeroingState), L"Zeroing in progress.");
    // At most five steps of one second. If the outcome never comes, the loop ends and the check
    // after it fails instead of hanging.
    for (int i = 0; i < 5 && rig.lastWith(ScreenKey::ZeroingState)->text(ScreenKey::ZeroingState) ==
                                   L"Zeroing in progress.";
         ++i) {
        rig.advance(1000);
    }
    EXPECT_EQ(rig.lastWith(ScreenKey::ZeroingState)->text(ScreenKey::ZeroingState),
              L"Zeroing completed successfully.");
    ASSERT_TRUE(rig.lastWith(ScreenKey::SaveCommand));
    const auto save = rig.lastWith(ScreenKey::SaveCommand);
    ASSERT_TRUE(save);
    // Save is sent as an optional command, so a message can carry the key with nothing in it. Both
    // the type and the content are checked before the index is taken.
    const auto* saveCommand = save->get<boost::optional<Ui::Command>>(ScreenKey::SaveCommand);
    ASSERT_TRUE(saveCommand && *saveCommand);
    rig.select((*saveCommand)->index);
    // Saving is a second exchange with the head: $ZE only runs the zeroing, and $ZS follows when
    // Save is chosen.
    EXPECT_TRUE(rig.awaitHeadCommand("$ZS"));
    EXPECT_EQ(rig.lastWith(ScreenKey::ZeroingState)->text(ScreenKey::ZeroingState),
              L"The new zero values have been saved to the instrument.");
}

}  // namespace
