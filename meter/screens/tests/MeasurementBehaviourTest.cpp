// What the measurement screens show of the head's readings, end to end on the screen rig: status
// words, display modes, frequencies, settings changes, graph windows, statistics, the pass/fail
// verdict, the beam position and the exposure stops.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "meter/screens/ScreenKeys.h"
#include "meter/screens/tests/MeasurementRigSteps.h"

namespace {

using screentest::narrow;
using screentest::shownText;
using screentest::shownNumber;
using screentest::inMode;
using screentest::RigOptions;
using screentest::ScreenRig;
using screentest::Sent;
using screentest::stream;
using screentest::streamLines;
using screentest::shownFlag;
using screentest::withScreens;
using sim::head::HeadProfile;
using sim::head::ValueSequence;

// Gives a marker text when the key has no parameter or its value is not a Command, so a caption
// comparison fails with a readable message instead of dereferencing null.
std::wstring commandCaption(const ScreenRig& rig, const std::wstring& key) {
    const Ui::ScreenParam* p = rig.latest(key);
    const auto* c = p ? p->value.get<Ui::Command>() : nullptr;
    return c ? c->caption : L"<absent>";
}

// The command of an optional command parameter (dB Offset), or -100 when there is none.
int optionalCommandIndex(const ScreenRig& rig, const std::wstring& key) {
    // A missing parameter, a value of another type and an empty optional all end as -100, so a
    // test that must tell them apart has to read the parameter itself.
    const Ui::ScreenParam* p = rig.latest(key);
    const auto* c = p ? p->value.get<boost::optional<Ui::Command>>() : nullptr;
    return c && *c ? (*c)->index : -100;
}

// A constant value makes the expected texts independent of how many readings a test streams.
HeadProfile thermopileReading(double value) {
    HeadProfile head = HeadProfile::thermopile();
    head.values = ValueSequence::constant(value);
    return head;
}

// ---- the measurement base ----

TEST(MeasurementBase, TheHeadsStatusWordsShowAsTheReadingStatus) {
    // The second argument of withScreens chooses the measurement screen that defaultScreen leads
    // to: in the tests below 2 gives the line graph, 3 the numeric screen, 4 pass/fail and 9 the
    // pulse chart.
    ScreenRig rig(withScreens(thermopileReading(1.0), 0));
    rig.requestScreen(Ui::defaultScreen);
    const struct {
        const char* line;
        const wchar_t* status;
    } cases[] = {
        {"*1.00000E+00", L""},
        {"*Over", L"Over"},
        {"*over", L"over"},
        {"*SAT", L"SAT"},
        {"*PEAK OVER", L"Over"},
        {"*ENERGY OVER", L"Over"},
        // Above the largest range while the head ranges by itself.
        {"*3.50000E+01", L"OVER"},
        {"*2.00000E+00", L""},
    };
    // All the lines go through one rig in turn, so the table also checks that a status is replaced
    // by the next one and that a plain reading clears it. A status word alone keeps its letter
    // case, while the PEAK and ENERGY forms both shorten to "Over".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        streamLines(rig, {c.line});
        EXPECT_EQ(shownText(rig, ScreenKey::ReadingStatus), c.status);
    }
}

// The functions in force when the measurement starts choose how the reading is written.
TEST(MeasurementBase, EachDisplayModeWritesTheReadingWithItsUnitAndPlaceholder) {
    // With a head at 1.5 W the results are 1.5 - 0.5 = 1.000, 1.5 * 2 = 3.000 and 1.5 / 0.5 =
    // 3.000, the last a ratio and so without a unit. The rectangle is 1 cm by 2 cm, so 1.5 W over
    // 2 cm² gives 0.750 W/cm².
    const struct {
        const char* name;
        std::function<void()> functions;
        const wchar_t* reading;
        const wchar_t* units;
        const wchar_t* placeholderUnits;
        bool functionLine;
    } cases[] = {
        {"plain", [] {}, L"1.500", L"W", L"WW", false},
        {"fixed offset", [] { ParameterStore::setDouble(ParameterId::functionOffset, 0.5, true); },
         L"1.000", L"W", L"WW", true},
        {"scale factor", [] { ParameterStore::setDouble(ParameterId::functionScaleFactor, 2.0, true); },
         L"3.000", L"W", L"WW", true},
        {"normalised", [] { ParameterStore::setDouble(ParameterId::functionReference, 0.5, true); },
         L"3.000", L"", L"", true},
        {"density on a 10 x 20 mm rectangle",
         [] {
             // The sides are stored in millimetres although the density is shown per square
             // centimetre.
             ParameterStore::setInt(ParameterId::densityShape, 1, true);
             ParameterStore::setDouble(ParameterId::densityWidth, 10.0, true);
             ParameterStore::setDouble(ParameterId::densityHeight, 20.0, true);
         },
         L"0.750", L"W/cm\u00B2", L"WW/cm\u00B2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // withScreens has already put its own setup into options.before. It is copied here and
        // called first in the replacement, since assigning the hook would otherwise lose the
        // choice of screen.
        RigOptions options = withScreens(thermopileReading(1.5), 0);
        const auto screens = options.before;
        // The hook captures by reference, which holds because the rig using it is created and
        // destroyed within the same pass of the loop, while screens and the case still exist.
        options.before = [&](board::BoardState& board, sim::head::SimulatedHead& head) {
            screens(board, head);
            ParameterStore::setInt(ParameterId::functionsMeasuringMode, 2, true);
            c.functions();
        };
        // The functions have to be stored by the hook, before the measurement screen is requested,
        // because the screen picks its display mode when the measurement starts.
        ScreenRig rig(options);
        rig.requestScreen(Ui::defaultScreen);
        stream(rig, 8);
        EXPECT_EQ(shownText(rig, ScreenKey::NumericReading), c.reading)
            << narrow(shownText(rig, ScreenKey::NumericReading));
        EXPECT_EQ(shownText(rig, ScreenKey::ReadingUnits), c.units);
        EXPECT_EQ(rig.lastScreen().text(ScreenKey::UnitsPlaceHolder), c.placeholderUnits);
        EXPECT_EQ(rig.lastScreen().flag(ScreenKey::IsFunctionMenuVisible), c.functionLine);
    }
}

// 1.5 W on AUTO: the head measures on its 3 W range.
TEST(MeasurementBase, ASettingsChangeRefreshesTheScaleAndTheReading) {
    ScreenRig rig(withScreens(thermopileReading(1.5), 0));
    rig.requestScreen(Ui::defaultScreen);
    stream(rig, 8);
    EXPECT_DOUBLE_EQ(shownNumber(rig, ScreenKey::ScaleMax), 3.0);
    // The factor is changed behind a screen that stays up; no new screen is requested. The scale
    // end must follow, 3 W * 2 = 6, along with the reading, 1.5 W * 2 = 3, both as text and as the
    // number behind the graphic display.
    rig.brain().setScaleFactor(2.0);
    stream(rig, 8);
    EXPECT_DOUBLE_EQ(shownNumber(rig, ScreenKey::ScaleMax), 6.0);
    EXPECT_EQ(shownText(rig, ScreenKey::ScaleMaxText), L"6");
    EXPECT_EQ(shownText(rig, ScreenKey::NumericReading), L"3.000");
    EXPECT_DOUBLE_EQ(shownNumber(rig, ScreenKey::GraphicReading), 3.0);
}

// The dB Offset command works as a toggle. The first press takes the present reading as the
// reference and the second removes it; a reference that is not finite means there is none.
TEST(MeasurementBase, OnTheDbmRangeTheReadingIsInDbmAndDbOffsetSetsItsReference) {
    ScreenRig rig(withScreens(screentest::photodiodeOnDbm(), 0));
    rig.requestScreen(Ui::defaultScreen);
    stream(rig, 8);
    EXPECT_EQ(shownText(rig, ScreenKey::NumericReading), L"0.00");
    EXPECT_EQ(shownText(rig, ScreenKey::ReadingUnits), L"dBm");
    ASSERT_GE(optionalCommandIndex(rig, ScreenKey::dBOffsetCommand), 0) << "no dB Offset on the dBm range";

    // The offset flag and its value are checked straight after the press, but the unit only after
    // more readings, since it belongs to the reading being shown. At the moment of the press the
    // reading equals its own reference, hence 0.00dB.
    rig.select(optionalCommandIndex(rig, ScreenKey::dBOffsetCommand));
    EXPECT_TRUE(std::isfinite(rig.brain().dbmReference()));
    EXPECT_EQ(shownFlag(rig, ScreenKey::HasdBOffset), true);
    EXPECT_EQ(shownText(rig, ScreenKey::DBOffsetValue), L"0.00dB");
    stream(rig, 8);
    EXPECT_EQ(shownText(rig, ScreenKey::ReadingUnits), L"dB");

    rig.select(optionalCommandIndex(rig, ScreenKey::dBOffsetCommand));
    EXPECT_FALSE(std::isfinite(rig.brain().dbmReference()));
    EXPECT_EQ(shownFlag(rig, ScreenKey::HasdBOffset), false);
    stream(rig, 8);
    EXPECT_EQ(shownText(rig, ScreenKey::ReadingUnits), L"dBm");
}

// The parameter must still be sent, holding an empty optional. optionalCommandIndex would give
// -100 both for that and for a parameter left out, so the value is read directly here.
TEST(MeasurementBase, WithoutTheDbmRangeThereIsNoDbOffset) {
    ScreenRig rig(withScreens(thermopileReading(1.5), 0));
    rig.requestScreen(Ui::defaultScreen);
    const Sent screen = rig.lastScreen();
    const auto* command = screen.get<boost::optional<Ui::Command>>(ScreenKey::dBOffsetCommand);
    ASSERT_TRUE(command);
    EXPECT_FALSE(*command);
}

TEST(MeasurementBase, ThePulseFrequencyShowsInHertzOrAsTrigAndGoesWhenReadingsStop) {
    const struct {
        double hertz;
        const wchar_t* text;
    } cases[] = {{1000.0, L"1.000kHz"}, {12.5, L"12.50Hz"}, {0.3, L"Trig"}};
    // Each case needs its own rig because the frequency is part of the head's profile. The three
    // values cover the kHz form, the Hz form and a rate too low to be shown as a number.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hertz);
        HeadProfile head = HeadProfile::pyroelectricPower();
        head.stream.frequencyHz = c.hertz;
        ScreenRig rig(withScreens(head, 0));
        rig.requestScreen(Ui::defaultScreen);
        stream(rig, 3);
        EXPECT_EQ(shownText(rig, ScreenKey::Frequency), c.text);
        // More than a second without a reading: the frequency is unknown.
        for (int i = 0; i < 17; ++i) rig.advance(70);
        // The loop above lets 17 * 70 = 1190 ms pass without streaming, just over the second after
        // which the text is emptied.
        EXPECT_EQ(shownText(rig, ScreenKey::Frequency), L"");
    }
}

// ---- line graph and pulse chart ----

struct Window {
    double minimum;
    double maximum;
};

// Pairs the two ends of the vertical scale last shown, so that a test can compare them with a
// window worked out by hand.
Window shownWindow(const ScreenRig& rig) {
    return {shownNumber(rig, ScreenKey::ScaleMin), shownNumber(rig, ScreenKey::ScaleMax)};
}

// Each press of the zoom command goes one step on: 100%, then half, then a tenth, then 100% again.
// The half-width of a window is the rate times the size of the reading, without its sign: 15 W
// gives 15 ± 7.5 and then 15 ± 1.5, and -20 W gives -20 ± 10 and then -20 ± 2. For readings
// smaller than 3 W, a tenth of the scale, the rate is taken of 3 W instead, so 1.5 W gives 1.5 ±
// 1.5 and then 1.5 ± 0.3.
TEST(GraphScreens, TheZoomRateKeepsAWindowAroundTheReading) {
    const struct {
        const char* line;
        Window half;
        Window tenth;
    } cases[] = {
        {"*1.50000E+01", {7.5, 22.5}, {13.5, 16.5}},
        // A window is never narrower than the rate of a tenth of the 30 W scale: readings at and
        // around zero keep one that holds them.
        {"*1.50000E+00", {0.0, 3.0}, {1.2, 1.8}},
        {"*0.00000E+00", {-1.5, 1.5}, {-0.3, 0.3}},
        {"*-2.00000E+01", {-30.0, -10.0}, {-22.0, -18.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // A new rig for each reading starts the zoom at 100% again and leaves no window from the
        // previous case.
        ScreenRig rig(withScreens(thermopileReading(1.0), 2));
        rig.requestScreen(Ui::defaultScreen);
        ASSERT_EQ(rig.shownScreen(), Ui::lineGraphScreen);
        streamLines(rig, {c.line});
        EXPECT_EQ(commandCaption(rig, ScreenKey::ZoomRateCommand), L"100%");
        rig.select(rig.commandIndex(ScreenKey::ZoomRateCommand));
        EXPECT_NEAR(shownWindow(rig).minimum, c.half.minimum, 1e-9);
        EXPECT_NEAR(shownWindow(rig).maximum, c.half.maximum, 1e-9);
        rig.select(rig.commandIndex(ScreenKey::ZoomRateCommand));
        EXPECT_NEAR(shownWindow(rig).minimum, c.tenth.minimum, 1e-9);
        EXPECT_NEAR(shownWindow(rig).maximum, c.tenth.maximum, 1e-9);
        rig.select(rig.commandIndex(ScreenKey::ZoomRateCommand));
        EXPECT_EQ(commandCaption(rig, ScreenKey::ZoomRateCommand), L"100%");
        // At 100% the window is the whole scale of the range and no longer depends on the reading,
        // so all four cases end at 0 to 30.
        EXPECT_DOUBLE_EQ(shownWindow(rig).minimum, 0.0);
        EXPECT_DOUBLE_EQ(shownWindow(rig).maximum, 30.0);
    }
}

// Two presses at 15 W leave a window from 13.5 to 16.5. 16 W lies inside, so nothing moves; 20 W
// lies outside and gives 20 ± 2. The width is worked out again from the new reading, where moving
// the old window would have given 18.5 to 21.5.
TEST(GraphScreens, AReadingOutsideTheWindowCentresItAgain) {
    ScreenRig rig(withScreens(thermopileReading(1.0), 2));
    rig.requestScreen(Ui::defaultScreen);
    streamLines(rig, {"*1.50000E+01"});
    rig.select(rig.commandIndex(ScreenKey::ZoomRateCommand));
    rig.select(rig.commandIndex(ScreenKey::ZoomRateCommand));  // ±10 %
    streamLines(rig, {"*1.60000E+01"});  // inside: the window stays
    EXPECT_NEAR(shownWindow(rig).minimum, 13.5, 1e-9);
    streamLines(rig, {"*2.00000E+01"});
    EXPECT_NEAR(shownWindow(rig).minimum, 18.0, 1e-9);
    EXPECT_NEAR(shownWindow(rig).maximum, 22.0, 1e-9);
}

TEST(GraphScreens, TheLineGraphCyclesItsDurationAndResetReturnsToItsDefaults) {
    ScreenRig rig(withScreens(thermopileReading(1.5), 2));
    rig.requestScreen(Ui::defaultScreen);
    stream(rig, 3);
    // The list ends on 20, the value Reset also returns to, so it covers one whole cycle of the
    // command.
    const double durations[] = {60, 240, 20};
    for (double seconds : durations) {
        rig.select(rig.commandIndex(ScreenKey::DurationCommand));
        EXPECT_DOUBLE_EQ(shownNumber(rig, ScreenKey::Duration), seconds);
    }
    // Moves both the duration and the zoom away from their defaults first; otherwise the checks
    // after Reset would pass even if it changed neither.
    rig.select(rig.commandIndex(ScreenKey::DurationCommand));
    rig.select(rig.commandIndex(ScreenKey::ZoomRateCommand));
    EXPECT_NE(shownText(rig, ScreenKey::MinText), L"");
    // The second press finds everything at its defaults already and must still clear the graph.
    // clearSent drops what was sent before, so lastWith can find only a ResetDisplay caused by
    // this press.
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        rig.clearSent();
        rig.select(rig.commandIndex(ScreenKey::ResetCommand));
        const auto reset = rig.lastWith(ScreenKey::ResetDisplay);
        ASSERT_TRUE(reset) << "the graph was not cleared";
        EXPECT_EQ(reset->flag(ScreenKey::ResetDisplay), true);
        EXPECT_DOUBLE_EQ(shownNumber(rig, ScreenKey::Duration), 20.0);
        EXPECT_EQ(commandCaption(rig, ScreenKey::ZoomRateCommand), L"100%");
        EXPECT_EQ(shownText(rig, ScreenKey::MinText), L"");
    }
}

// Unlike the line graph, this chart keeps the user's choices over a Reset: the zoom stays at its
// first step and the bin count at 100, and only the chart itself is cleared.
TEST(GraphScreens, ThePulseChartCyclesItsBinsAndResetKeepsRateAndBins) {
    ScreenRig rig(withScreens(thermopileReading(1.5), 9));
    rig.requestScreen(Ui::defaultScreen);
    ASSERT_EQ(rig.shownScreen(), Ui::pulseChartScreen);
    stream(rig, 3);
    // The first press gives 100 and the next wraps to 10, so five presses pass through all four
    // counts and return to 100.
    const double bins[] = {100, 10, 20, 50, 100};
    for (double count : bins) {
        rig.select(rig.commandIndex(ScreenKey::BinCountCommand));
        EXPECT_DOUBLE_EQ(shownNumber(rig, ScreenKey::BinCount), count);
    }
    rig.select(rig.commandIndex(ScreenKey::ZoomRateCommand));
    rig.clearSent();
    rig.select(rig.commandIndex(ScreenKey::ResetCommand));
    ASSERT_TRUE(rig.lastWith(ScreenKey::ResetDisplay));
    EXPECT_EQ(commandCaption(rig, ScreenKey::ZoomRateCommand), L"\u00B150%");
    EXPECT_EQ(commandCaption(rig, ScreenKey::BinCountCommand), L"100");
    EXPECT_DOUBLE_EQ(shownWindow(rig).maximum, 3.0);  // 1.5 W: the head's 3 W range
}

// ---- numeric ----

TEST(NumericScreen, TheStatisticsOfTheReadingsAndResetStartsThemAgain) {
    HeadProfile head = HeadProfile::thermopile();
    // The fourth entry is a status without a value. It has to be counted as overrange and kept out
    // of the minimum, the average and the total; its 0.0 would otherwise show up as the minimum.
    head.values = ValueSequence::list({{1.0, ""}, {2.0, ""}, {3.0, ""}, {0.0, "Over"}});
    ScreenRig rig(withScreens(head, 3));
    rig.requestScreen(Ui::defaultScreen);
    ASSERT_EQ(rig.shownScreen(), Ui::numericScreen);
    stream(rig, 3);
    // From a Reset, two whole rounds of the list, whichever reading they begin with.
    rig.select(rig.commandIndex(ScreenKey::ResetCommand));
    // Eight readings are two rounds of a list of four: 1, 2 and 3 twice each, and two overranges.
    // The average is 12 / 6 = 2. The squared deviations add up to 4, and the expected text divides
    // by one less than the count: the root of 4 / 5 is 0.8944 W, shown as 894.4mW. Dividing by 6
    // would give 816.5mW.
    stream(rig, 8);
    rig.advance(500);
    // Written at the digits of the 3 W range the head measures them on; the deviation, as the
    // log's box writes it, at its own.
    EXPECT_EQ(shownText(rig, ScreenKey::MaxValue), L"3.000W");
    EXPECT_EQ(shownText(rig, ScreenKey::MinValue), L"1.000W");
    EXPECT_EQ(shownText(rig, ScreenKey::ReadingAverageValue), L"2.000W");
    EXPECT_EQ(shownText(rig, ScreenKey::StdValue), L"894.4mW") << narrow(shownText(rig, ScreenKey::StdValue));
    EXPECT_EQ(shownText(rig, ScreenKey::OverrangeValue), L"2");
    EXPECT_EQ(shownText(rig, ScreenKey::TotalValue), L"6");

    // Nothing is streamed after this Reset, so advancing the clock brings no reading and both
    // counters must stay at zero.
    rig.select(rig.commandIndex(ScreenKey::ResetCommand));
    rig.advance(500);
    EXPECT_EQ(shownText(rig, ScreenKey::TotalValue), L"0");
    EXPECT_EQ(shownText(rig, ScreenKey::OverrangeValue), L"0");
}

// ---- pass/fail ----

class PassFailScreen : public testing::Test {
protected:
    // GoogleTest builds the fixture anew for each test, so every test starts with a fresh rig
    // already on the pass/fail screen, and no limit applied in one test reaches another.
    PassFailScreen() : rig(withScreens(thermopileReading(1.0), 4)) {
        rig.requestScreen(Ui::defaultScreen);
    }

    // Edits a limit's fields as the display would and applies it.
    void setLimit(bool lower, double sign, double beforeDot, double afterDot, double exponent) {
        // The limit is entered as the editor's separate fields: a sign of 0 for plus or 1 for
        // minus, the digit before the dot, three decimals as a whole number, and a power of ten.
        // For example 0, 1, 200, 0 is 1.200 and 1, 1, 500, -1 is -0.15.
        const std::wstring prefix = lower ? L"PassFailLowerLimitCurrent" : L"PassFailUpperLimitCurrent";
        const std::pair<const wchar_t*, double> fields[] = {
            {L"Sign", sign}, {L"NumberBeforeDot", beforeDot}, {L"NumberAfterDot", afterDot}, {L"Exponent", exponent}};
        for (const auto& [name, value] : fields) {
            // An edit goes through the parameter the screen last sent, as it would from the
            // display, so the field must be on the screen already. A failed assertion here leaves
            // only this helper; the calling test goes on with the limit not applied.
            const Ui::ScreenParam* bound = rig.latest(prefix + name);
            ASSERT_TRUE(bound) << narrow(prefix + name);
            rig.edit(*bound, value);
        }
        // The edits above change just the editor's fields; this command is what checks the number
        // and puts the limit in force.
        rig.select(rig.commandIndex(lower ? ScreenKey::LowerCommand : ScreenKey::UpperCommand));
    }

    ScreenRig rig;
};

TEST_F(PassFailScreen, FirstUseShowsTheScaleAsItsLimits) {
    EXPECT_EQ(shownText(rig, ScreenKey::LowerLimitValue), L"0.000W");
    EXPECT_EQ(shownText(rig, ScreenKey::UpperLimitValue), L"30.00W");
}

// Until the user applies a limit the limits are the scale's, and the scale is the range's after
// the functions: a fixed offset of 1.5 W ends a 30 W scale at 28.50 W. A limit the user applied
// stays where it was set.
TEST_F(PassFailScreen, LimitsNotYetAppliedFollowTheScaleAndAppliedOnesStay) {
    // Sets the offset through its own screen as a user would, as +1.500 E0, and then returns to
    // the measurement. Coming back is part of the check, because the limits are worked out again
    // on that visit.
    const auto withFixedOffsetOf1p5 = [&] {
        rig.requestScreen(Ui::functionSettingsScreen);
        const std::pair<const std::wstring*, double> fields[] = {
            {&ScreenKey::FixedOffsetCurrentSign, 0},
            {&ScreenKey::FixedOffsetCurrentNumberBeforeDot, 1},
            {&ScreenKey::FixedOffsetCurrentNumberAfterDot, 500},
            {&ScreenKey::FixedOffsetCurrentExponent, 0}};
        for (const auto& [key, value] : fields) rig.edit(*rig.latest(*key), value);
        rig.select(rig.commandIndex(ScreenKey::SetFixedOffset));
        rig.requestScreen(Ui::defaultScreen);
        ASSERT_EQ(rig.shownScreen(), Ui::passFailScreen);
    };
    withFixedOffsetOf1p5();
    EXPECT_EQ(shownText(rig, ScreenKey::UpperLimitValue), L"28.50W");
    EXPECT_EQ(shownText(rig, ScreenKey::LowerLimitValue), L"0.000W");

    // 30 W lies above the 28.50 W at which the scale ends at this point, so an applied limit is
    // not cut to the scale.
    setLimit(false, 0, 3, 0, 1);  // 3.000 E1
    EXPECT_EQ(shownText(rig, ScreenKey::UpperLimitValue), L"30.00W");
    // The second visit separates the two kinds of limit: the upper one, now applied, must come
    // back as it was set, while the lower one has never been applied and still shows the start of
    // the scale.
    withFixedOffsetOf1p5();
    EXPECT_EQ(shownText(rig, ScreenKey::UpperLimitValue), L"30.00W");
    EXPECT_EQ(shownText(rig, ScreenKey::LowerLimitValue), L"0.000W");
}

// One limit applied on a fresh meter, the other still the scale's: the next visit shows the pair
// the user left, not the scale again (a lower limit kept beside an upper one never stored would
// not be below it, and the pair would be dropped).
TEST_F(PassFailScreen, ALimitAppliedAloneIsStillInForceAtTheNextVisit) {
    setLimit(true, 0, 1, 200, 0);  // lower 1.200 E0
    ASSERT_EQ(shownText(rig, ScreenKey::LowerLimitValue), L"1.200W");
    // Going through the main menu ends the visit, so the limits shown afterwards come from what
    // was kept and not from the screen's earlier state.
    rig.requestScreen(Ui::mainMenuScreen);
    rig.requestScreen(Ui::defaultScreen);
    ASSERT_EQ(rig.shownScreen(), Ui::passFailScreen);
    EXPECT_EQ(shownText(rig, ScreenKey::LowerLimitValue), L"1.200W");
    EXPECT_EQ(shownText(rig, ScreenKey::UpperLimitValue), L"30.00W");
}

TEST_F(PassFailScreen, AppliedLimitsAreStoredAndJudgeTheReading) {
    // Each limit is checked against the other one in force when it is applied: 1.2 is below the 30
    // W still taken from the scale, and 2.5 is then above 1.2.
    setLimit(true, 0, 1, 200, 0);   // 1.200 E0
    setLimit(false, 0, 2, 500, 0);  // 2.500 E0
    EXPECT_EQ(shownText(rig, ScreenKey::LowerLimitValue), L"1.200W");
    EXPECT_EQ(shownText(rig, ScreenKey::UpperLimitValue), L"2.500W");
    // The fallback of 0.0 differs from both expected values, so a limit that was never stored
    // fails here.
    EXPECT_DOUBLE_EQ(ParameterStore::getDouble(ParameterId::passFailLowerLimit, 0.0), 1.2);
    EXPECT_DOUBLE_EQ(ParameterStore::getDouble(ParameterId::passFailUpperLimit, 0.0), 2.5);

    const struct {
        const char* line;
        double level;
        const wchar_t* label;
    } cases[] = {
        {"*1.00000E+00", 2.0, L"UNDER"},
        {"*1.50000E+00", 1.0, L""},
        {"*3.00000E+00", 2.0, L"OVER"},
        // Over range counts as over.
        {"*Over", 2.0, L"OVER"},
        {"*2.00000E+00", 1.0, L""},
    };
    // The level only says whether the reading passes, 1, or fails, 2; the label tells which side
    // it failed on. The readings follow each other on one rig, so the last line also shows that
    // the verdict recovers after an overrange.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        streamLines(rig, {c.line});
        rig.advance(500);
        EXPECT_DOUBLE_EQ(shownNumber(rig, ScreenKey::NumericReadingLevel), c.level);
        EXPECT_EQ(shownText(rig, ScreenKey::UnderOverLabel), c.label);
    }
}

// The upper limit goes first, so that 3 breaks the order against a limit of 2 that was really
// applied. The rejection must leave the lower limit at 0, put the editor's digit back from 3 to 0
// and keep the stored upper limit.
TEST_F(PassFailScreen, ALimitOutOfOrderIsRejectedAndTheEditorShowsTheLimitInForce) {
    setLimit(false, 0, 2, 0, 0);  // upper 2
    setLimit(true, 0, 3, 0, 0);   // lower 3: above the upper
    EXPECT_EQ(shownText(rig, ScreenKey::LowerLimitValue), L"0.000W");
    EXPECT_DOUBLE_EQ(shownNumber(rig, L"PassFailLowerLimitCurrentNumberBeforeDot"), 0.0);
    EXPECT_DOUBLE_EQ(ParameterStore::getDouble(ParameterId::passFailUpperLimit, 0.0), 2.0);
    // A minus sign digit makes a negative lower limit, which is in order.
    setLimit(true, 1, 1, 500, -1);
    // The fields stand for -1.500 E-1, which is -0.15.
    EXPECT_DOUBLE_EQ(ParameterStore::getDouble(ParameterId::passFailLowerLimit, 0.0), -0.15);
}

// ---- position and stability ----

HeadProfile beamInTrackMode() {
    HeadProfile head = HeadProfile::beamPosition();
    head.mode = 5;
    head.values = ValueSequence::constant(1.0);
    return head;
}

TEST(PositionScreen, ShowsThePositionAndCentresOnIt) {
    // For this head the third argument of withScreens makes the choice: 5 leads to the position
    // screen and 6, further down, to the stability screen.
    ScreenRig rig(withScreens(beamInTrackMode(), 0, 5));
    rig.requestScreen(Ui::defaultScreen);
    ASSERT_EQ(rig.shownScreen(), Ui::positionScreen);
    // Before any position there is nothing to centre on.
    rig.select(rig.commandIndex(ScreenKey::CenterCommand));
    EXPECT_EQ(shownFlag(rig, ScreenKey::ShowCenter), false);

    // The line carries the power, then a word of flags in hexadecimal after F, then X, Y and the
    // size in millimetres. The texts give two decimals, with an explicit plus sign and a true
    // minus character (U+2212) rather than a hyphen.
    streamLines(rig, {"*1.00000E+00 F 0 X 1.2500 Y -0.5000 S 2.5000"});
    rig.advance(500);
    EXPECT_DOUBLE_EQ(shownNumber(rig, ScreenKey::ReadingX), 1.25);
    EXPECT_EQ(shownText(rig, ScreenKey::ReadingXText), L"+1.25mm");
    EXPECT_EQ(shownText(rig, ScreenKey::ReadingYText), L"\u22120.50mm");
    EXPECT_EQ(shownText(rig, ScreenKey::ReadingSizeText), L"2.50mm");

    // Centring makes the present position the origin for later readings: with the centre at 1.25
    // and -0.5, the next position of 1.5 and -0.5 shows as 0.25 and 0.
    rig.select(rig.commandIndex(ScreenKey::CenterCommand));
    EXPECT_EQ(shownFlag(rig, ScreenKey::ShowCenter), true);
    EXPECT_EQ(shownText(rig, ScreenKey::CenterXText), L"+1.25mm");
    streamLines(rig, {"*1.00000E+00 F 0 X 1.5000 Y -0.5000 S 2.5000"});
    EXPECT_DOUBLE_EQ(shownNumber(rig, ScreenKey::ReadingX), 0.25);
    EXPECT_DOUBLE_EQ(shownNumber(rig, ScreenKey::ReadingY), 0.0);

    // Flag bit 15: X and Y are not valid; bit 31: the size is not.
    streamLines(rig, {"*1.00000E+00 F 80008000 X 1.5000 Y -0.5000 S 2.5000"});
    rig.advance(500);
    // The line still holds usable numbers for X, Y and the size, so this shows that the flags
    // decide. An invalid coordinate is NaN as a number, which is why isnan is used instead of a
    // comparison, and dashes as text.
    EXPECT_TRUE(std::isnan(shownNumber(rig, ScreenKey::ReadingX)));
    EXPECT_EQ(shownText(rig, ScreenKey::ReadingXText), L"---   ");
    EXPECT_EQ(shownText(rig, ScreenKey::ReadingSizeText), L"---   ");

    // Pressed while the position is invalid, the command leaves no centre shown, although one was
    // set before.
    rig.select(rig.commandIndex(ScreenKey::CenterCommand));
    EXPECT_EQ(shownFlag(rig, ScreenKey::ShowCenter), false);
}

TEST(PositionScreen, TheScaleLabelsAreTheHeadsDistances) {
    HeadProfile head = beamInTrackMode();
    // The two distances differ so that swapped axes would be noticed; the lower labels are the
    // same distances with a minus sign.
    head.beam = sim::head::BeamGeometry{3, 2.5, 7.5};
    ScreenRig rig(withScreens(head, 0, 5));
    rig.requestScreen(Ui::defaultScreen);
    const Sent screen = rig.lastScreen();
    EXPECT_DOUBLE_EQ(screen.number(ScreenKey::ScaleXMax), 2.5);
    EXPECT_EQ(screen.text(ScreenKey::ScaleXMinLabel), L"-2.5");
    EXPECT_EQ(screen.text(ScreenKey::ScaleYMaxLabel), L"7.5");
    EXPECT_EQ(screen.text(ScreenKey::ScaleYMinLabel), L"-7.5");
    EXPECT_EQ(screen.flag(ScreenKey::HasSize), true);
}

TEST(StabilityScreen, SamplesOncePerPeriodAndResetStartsAgain) {
    ScreenRig rig(withScreens(beamInTrackMode(), 0, 6));
    rig.requestScreen(Ui::defaultScreen);
    ASSERT_EQ(rig.shownScreen(), Ui::stabilityScreen);
    EXPECT_EQ(rig.lastScreen().text(ScreenKey::PeriodCaption), L"1 Sec");
    // 3.5 s of positions, 14 a second: one sample a second from the first.
    stream(rig, 50);
    // The samples fall at 0, 1, 2 and 3 seconds, which makes four points, and the elapsed time
    // drops the remaining half second.
    EXPECT_EQ(shownText(rig, ScreenKey::PointsValue), L"4");
    EXPECT_EQ(shownText(rig, ScreenKey::TimeValue), L"00:00:03");

    // A new period keeps the points collected so far. The last sample was taken at about 3 s, and
    // the clock reaches only about 6.6 s in this step, well short of ten seconds later.
    rig.select(rig.commandIndex(ScreenKey::Duration3Command));
    EXPECT_EQ(shownText(rig, ScreenKey::PeriodCaption), L"10 Sec");
    stream(rig, 43);  // 3 s more: no sample is due yet
    EXPECT_EQ(shownText(rig, ScreenKey::PointsValue), L"4");

    // Reset also takes the period back to one second, and the extremes turn to dashes because
    // there is no sample left to take them from.
    rig.select(rig.commandIndex(ScreenKey::ResetCommand));
    EXPECT_EQ(shownText(rig, ScreenKey::PointsValue), L"0");
    EXPECT_EQ(shownFlag(rig, ScreenKey::ResetDisplay), true);
    EXPECT_EQ(shownText(rig, ScreenKey::PeriodCaption), L"1 Sec");
    EXPECT_EQ(shownText(rig, ScreenKey::XMinValue), L"---   ");
}

// ---- exposure ----

TEST(ExposureScreen, StopsByItselfAtTheChosenLimit) {
    // A null pulse count marks the case that stops on time; the end of the loop then checks the
    // elapsed time instead of the pulses.
    const struct {
        const char* name;
        const wchar_t* limitKey;
        const wchar_t* caption;
        const wchar_t* pulses;
    } cases[] = {
        {"after a second", L"Timeout1Command", L"1 Sec", nullptr},
        {"after five pulses", L"Pulses3Command", L"5 Pulses", L"5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The stored screen choice is the same 0 as in the tests above; it is the head being in
        // mode 4 that leads to the exposure screen.
        HeadProfile head = inMode(HeadProfile::photodiode(), {2, 4, 10, 16}, 4);
        head.values = ValueSequence::constant(1e-3);
        ScreenRig rig(withScreens(head, 0));
        rig.requestScreen(Ui::defaultScreen);
        ASSERT_EQ(rig.shownScreen(), Ui::exposureScreen);
        rig.select(rig.commandIndex(c.limitKey));
        EXPECT_EQ(shownText(rig, ScreenKey::StopMethodCaption), c.caption);
        // Forgets the commands sent while the screen was set up, so that the ones awaited below
        // come from this run.
        rig.head().clearCalls();
        rig.select(rig.commandIndex(ScreenKey::StartStopCommand));
        EXPECT_EQ(commandCaption(rig, ScreenKey::StartStopCommand), L"Stop");
        EXPECT_TRUE(rig.awaitHeadCommand("$__XP R"));
        // One reading at a time, so the loop ends as soon as the screen changes its own caption
        // back. The bound of 40 keeps an exposure that never stops from hanging the test; the
        // caption check after the loop then fails.
        for (int i = 0; i < 40 && commandCaption(rig, ScreenKey::StartStopCommand) == L"Stop"; ++i) {
            stream(rig, 1);
        }
        EXPECT_EQ(commandCaption(rig, ScreenKey::StartStopCommand), L"Start");
        EXPECT_TRUE(rig.awaitHeadCommand("$__XP I"));
        if (c.pulses) {
            // The count must be exactly the limit, so a pulse counted after the stop would fail
            // here.
            EXPECT_EQ(shownText(rig, ScreenKey::PulsesValue), c.pulses);
        } else {
            EXPECT_EQ(shownText(rig, ScreenKey::TimeValue), L"00:00:01");
        }
    }
}

}  // namespace
