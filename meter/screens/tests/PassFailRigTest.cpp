// The pass/fail screen's stored limits end to end on the screen rig: pairs that cannot be used
// give the scale, and on the dBm range the limits are shown in dBm while the store keeps watts.
// The limit editors as a user types into them with the keys, a digit at a time.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "meter/screens/ScreenKeys.h"
#include "meter/screens/tests/MeasurementRigSteps.h"

namespace {

using screentest::photodiodeOnDbm;
using screentest::narrow;
using screentest::shownText;
using screentest::shownNumber;
using screentest::RigOptions;
using screentest::ScreenRig;
using screentest::stream;
using screentest::withScreens;
using sim::head::HeadProfile;
using sim::head::ValueSequence;

RigOptions passFailWithStoredLimits(HeadProfile head, double lower, double upper) {
    RigOptions options = withScreens(std::move(head), 4);
    const auto screens = options.before;
    options.before = [screens, lower, upper](board::BoardState& board, sim::head::SimulatedHead& head) {
        screens(board, head);
        ParameterStore::setDouble(ParameterId::passFailLowerLimit, lower, true);
        ParameterStore::setDouble(ParameterId::passFailUpperLimit, upper, true);
    };
    return options;
}

TEST(PassFailStoredLimits, APairThatCannotBeUsedShowsTheScaleAndStaysStored) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        double lower;
        double upper;
        const wchar_t* lowerText;
        const wchar_t* upperText;
    } cases[] = {
        {"usable", 1.0, 2.0, L"1.000W", L"2.000W"},
        {"a negative lower limit", -2.0, 2.0, L"-2.000W", L"2.000W"},
        {"lower above upper", 2.0, 1.0, L"0.000W", L"30.00W"},
        {"equal", 1.0, 1.0, L"0.000W", L"30.00W"},
        {"too large", 1.0, 1e13, L"0.000W", L"30.00W"},
        {"too small to tell from zero", 1e-16, 2.0, L"0.000W", L"30.00W"},
        {"not a number", nan, 2.0, L"0.000W", L"30.00W"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeadProfile head = HeadProfile::thermopile();
        head.values = ValueSequence::constant(1.0);
        ScreenRig rig(passFailWithStoredLimits(head, c.lower, c.upper));
        rig.requestScreen(Ui::defaultScreen);
        ASSERT_EQ(rig.shownScreen(), Ui::passFailScreen);
        EXPECT_EQ(shownText(rig, ScreenKey::LowerLimitValue), c.lowerText)
            << narrow(shownText(rig, ScreenKey::LowerLimitValue));
        EXPECT_EQ(shownText(rig, ScreenKey::UpperLimitValue), c.upperText)
            << narrow(shownText(rig, ScreenKey::UpperLimitValue));
        // Nothing is written until the user applies a limit.
        const double stored = ParameterStore::getDouble(ParameterId::passFailLowerLimit, -1.0);
        EXPECT_TRUE(std::isnan(c.lower) ? std::isnan(stored) : stored == c.lower);
        EXPECT_EQ(ParameterStore::getDouble(ParameterId::passFailUpperLimit, -1.0), c.upper);
    }
}

TEST(PassFailStoredLimits, OnTheDbmRangeStoredWattsShowInDbmAndAppliedDbmAreStoredAsWatts) {
    ScreenRig rig(passFailWithStoredLimits(photodiodeOnDbm(), 1e-3, 2e-3));
    rig.requestScreen(Ui::defaultScreen);
    ASSERT_EQ(rig.shownScreen(), Ui::passFailScreen);
    EXPECT_EQ(rig.lastScreen().text(ScreenKey::LimitFormat),
              L"{Sign}{DbmNumberBeforeDot}.{DbmNumberAfterDot} dBm");
    EXPECT_EQ(shownText(rig, ScreenKey::LowerLimitValue), L"0.00dBm")
        << narrow(shownText(rig, ScreenKey::LowerLimitValue));
    EXPECT_EQ(shownText(rig, ScreenKey::UpperLimitValue), L"3.01dBm")
        << narrow(shownText(rig, ScreenKey::UpperLimitValue));
    EXPECT_DOUBLE_EQ(shownNumber(rig, L"PassFailLowerLimitCurrentSign"), 0.0);
    EXPECT_DOUBLE_EQ(shownNumber(rig, L"PassFailLowerLimitCurrentNumberBeforeDot"), 0.0);
    EXPECT_DOUBLE_EQ(shownNumber(rig, L"PassFailLowerLimitCurrentNumberAfterDot"), 0.0);
    EXPECT_DOUBLE_EQ(shownNumber(rig, L"PassFailUpperLimitCurrentNumberBeforeDot"), 3.0);
    EXPECT_DOUBLE_EQ(shownNumber(rig, L"PassFailUpperLimitCurrentNumberAfterDot"), 1.0);

    // -5.5 dBm typed into the lower editor and applied.
    const std::pair<const wchar_t*, double> fields[] = {
        {L"PassFailLowerLimitCurrentSign", 1}, {L"PassFailLowerLimitCurrentNumberBeforeDot", 5},
        {L"PassFailLowerLimitCurrentNumberAfterDot", 50}};
    for (const auto& [key, value] : fields) {
        const Ui::ScreenParam* bound = rig.latest(key);
        ASSERT_TRUE(bound) << narrow(key);
        rig.edit(*bound, value);
    }
    rig.select(rig.commandIndex(ScreenKey::LowerCommand));
    EXPECT_EQ(shownText(rig, ScreenKey::LowerLimitValue), L"-5.50dBm")
        << narrow(shownText(rig, ScreenKey::LowerLimitValue));
    EXPECT_NEAR(ParameterStore::getDouble(ParameterId::passFailLowerLimit, 0.0), std::pow(10.0, -0.55) * 0.001,
                1e-15);
    EXPECT_DOUBLE_EQ(shownNumber(rig, L"PassFailLowerLimitCurrentSign"), 1.0);
    EXPECT_DOUBLE_EQ(shownNumber(rig, L"PassFailLowerLimitCurrentNumberBeforeDot"), 5.0);
    EXPECT_DOUBLE_EQ(shownNumber(rig, L"PassFailLowerLimitCurrentNumberAfterDot"), 50.0);

    // The 1 mW reading is 0 dBm: inside -5.5 .. 3.01 dBm.
    stream(rig, 8);
    rig.advance(500);
    EXPECT_DOUBLE_EQ(shownNumber(rig, ScreenKey::NumericReadingLevel), 1.0);
    EXPECT_EQ(shownText(rig, ScreenKey::UnderOverLabel), L"");
}

// A stored watt value that is not above zero has no dBm value: the pair is not usable in dBm and
// the screen shows the dBm scale instead of an endless or undefined limit.
TEST(PassFailStoredLimits, OnTheDbmRangeAWattValueNotAboveZeroGivesTheScale) {
    const double scaleMinimum = 10.0 * std::log10(30e-6 / 1e-3) - 10.0;
    const double scaleMaximum = 10.0 * std::log10(30e-3 / 1e-3);
    const struct {
        const char* name;
        double lower;
        double upper;
    } cases[] = {{"a lower limit of 0 W", 0.0, 2e-3}, {"a negative lower limit", -1e-3, 2e-3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRig rig(passFailWithStoredLimits(photodiodeOnDbm(), c.lower, c.upper));
        rig.requestScreen(Ui::defaultScreen);
        ASSERT_EQ(rig.shownScreen(), Ui::passFailScreen);
        const std::wstring lower = shownText(rig, ScreenKey::LowerLimitValue);
        const std::wstring upper = shownText(rig, ScreenKey::UpperLimitValue);
        EXPECT_EQ(lower.find(L"inf"), std::wstring::npos) << narrow(lower);
        EXPECT_EQ(lower.find(L"nan"), std::wstring::npos) << narrow(lower);
        EXPECT_EQ(lower, L"-25.23dBm") << narrow(lower) << " for a scale from " << scaleMinimum;
        EXPECT_EQ(upper, L"14.77dBm") << narrow(upper) << " for a scale to " << scaleMaximum;
        EXPECT_DOUBLE_EQ(shownNumber(rig, L"PassFailLowerLimitCurrentSign"), 1.0);
        EXPECT_DOUBLE_EQ(shownNumber(rig, L"PassFailLowerLimitCurrentNumberBeforeDot"), 25.0);
        EXPECT_DOUBLE_EQ(shownNumber(rig, L"PassFailLowerLimitCurrentNumberAfterDot"), 23.0);
    }
}

// A limit typed with the keys: the editor's Up and Down step the digit under the cursor alone,
// as in the function settings, so a limit is a few presses away whatever its digits.
TEST(PassFailLimitEditors, EachDigitStepsOnItsOwn) {
    const struct {
        const char* name;
        RigOptions options;
        const wchar_t* editorKey;
        std::vector<const wchar_t*> keys;
        const std::wstring& valueKey;
        const wchar_t* shown;
        int parameter;
        double stored;
    } cases[] = {
        // The upper limit from the scale's 30.00 W (3.000 E1) to 1.600 E0.
        {"1.600 W",
         withScreens(HeadProfile::thermopile(), 4),
         L"SoftKey3",
         {L"Right", L"Down", L"Down", L"Right", L"Up", L"Up", L"Up", L"Up", L"Up", L"Up", L"Right", L"Right",
          L"Right", L"Down", L"Enter"},
         ScreenKey::UpperLimitValue,
         L"1.600W",
         ParameterId::passFailUpperLimit,
         1.6},
        // The lower limit on the dBm range from 0.00 dBm to -5.50 dBm.
        {"-5.50 dBm",
         passFailWithStoredLimits(photodiodeOnDbm(), 1e-3, 2e-3),
         L"SoftKey2",
         {L"Up", L"Right", L"Right", L"Up", L"Up", L"Up", L"Up", L"Up", L"Right", L"Up", L"Up", L"Up", L"Up",
          L"Up", L"Enter"},
         ScreenKey::LowerLimitValue,
         L"-5.50dBm",
         ParameterId::passFailLowerLimit,
         std::pow(10.0, -0.55) * 0.001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRig rig(c.options);
        rig.requestScreen(Ui::defaultScreen);
        ASSERT_EQ(rig.shownScreen(), Ui::passFailScreen);
        rig.press(c.editorKey);
        for (const wchar_t* key : c.keys) rig.press(key);
        EXPECT_EQ(shownText(rig, c.valueKey), c.shown) << narrow(shownText(rig, c.valueKey));
        EXPECT_NEAR(ParameterStore::getDouble(c.parameter, 0.0), c.stored, c.stored * 1e-9);
    }
}

// The exponents the editor offers are the ones whose limits the meter keeps: E-15 to E12, since a
// limit of 1e13 or more is never taken.
TEST(PassFailLimitEditors, OfferOnlyExponentsOfUsableLimits) {
    ScreenRig rig(withScreens(HeadProfile::thermopile(), 4));
    rig.requestScreen(Ui::defaultScreen);
    ASSERT_EQ(rig.shownScreen(), Ui::passFailScreen);
    rig.press(L"SoftKey3");  // the upper limit, 3.000 E1
    rig.pressAll({L"Right", L"Right", L"Right", L"Right", L"Right"});  // the exponent
    std::vector<std::wstring> previews;
    for (int press = 0; press < 30; ++press) {
        rig.press(L"Up");
        previews.push_back(shownText(rig, ScreenKey::PassFailUpperLimitCurrentFormatNumber));
    }
    EXPECT_EQ(previews[10], L"3.000TW") << narrow(previews[10]) << ": E12 is the largest";
    EXPECT_EQ(previews[11], L"3.000fW") << narrow(previews[11]) << ": from E12 Up goes round to E-15";
    EXPECT_EQ(previews[27], L"30.00W") << narrow(previews[27]) << ": 28 exponents, then E1 again";
}

}  // namespace
