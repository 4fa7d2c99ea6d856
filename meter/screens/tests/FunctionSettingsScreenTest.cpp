// The function settings screen end to end: the digits edited as the display reports them, the
// commands chosen, and what the statistics of the running measurement hold afterwards, seen both
// through the mediator and in what the screen shows again.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "meter/screens/ScreenKeys.h"
#include "meter/screens/settings/NumberEditors.h"
#include "meter/screens/tests/MeasurementRigSteps.h"
#include "meter/screens/tests/ScreenPixels.h"

namespace {

using screentest::RigOptions;
using screentest::ScreenRig;
using screentest::Sent;

// The rig on the function settings screen of the thermopile, measuring power.
class FunctionSettings : public testing::Test {
protected:
    // Each reading of the simulated head is 1.5, so a test that streams knows exactly which value
    // Apply has to take over. It is static because the member initializer of `rig` calls it while
    // the fixture is still being built.
    static RigOptions readingOnePointFive() {
        RigOptions options;
        options.head.values = sim::head::ValueSequence::constant(1.5);
        return options;
    }
    // The rig has to be on the screen before any key can be looked up. When the ASSERT fails here,
    // gtest skips the body of the test.
    void SetUp() override {
        rig.requestScreen(Ui::functionSettingsScreen);
        ASSERT_EQ(rig.shownScreen(), Ui::functionSettingsScreen);
    }

    // Looks each parameter up just before its edit, so that an edit goes to the one sent last,
    // even if the previous digit made the screen send again. The ASSERT leaves only this helper:
    // later digits stay unedited and the calling test runs on to its own checks.
    void editDigits(std::initializer_list<std::pair<const std::wstring*, double>> digits) {
        for (const auto& [key, value] : digits) {
            const Ui::ScreenParam* bound = rig.latest(*key);
            ASSERT_NE(bound, nullptr) << std::string(key->begin(), key->end());
            rig.edit(*bound, value);
        }
    }
    // `entry` picks one of several commands sent under the same key, as the three of
    // DensityCommands. A negative index stands for a command that is not offered, so it is
    // reported and not selected.
    void choose(const std::wstring& key, std::size_t entry = 0) {
        const int index = rig.commandIndex(key, entry);
        ASSERT_GE(index, 0) << std::string(key.begin(), key.end());
        rig.select(index);
    }
    std::wstring shown(const std::wstring& key) const { return screentest::shownText(rig, key); }
    double shownNumber(const std::wstring& key) const { return screentest::shownNumber(rig, key); }
    std::optional<bool> shownFlag(const std::wstring& key) const { return screentest::shownFlag(rig, key); }
    // Types an offset without choosing a command. `sign` is 0 for plus and 1 for minus, `after`
    // counts thousandths and `exponent` is a power of ten: (1, 5, 0, -3) is -5.000e-3, or -5 mW.
    void editOffset(double sign, double before, double after, double exponent) {
        editDigits({{&ScreenKey::FixedOffsetCurrentSign, sign},
                    {&ScreenKey::FixedOffsetCurrentNumberBeforeDot, before},
                    {&ScreenKey::FixedOffsetCurrentNumberAfterDot, after},
                    {&ScreenKey::FixedOffsetCurrentExponent, exponent}});
    }
    // The same digits as for the offset but without a sign: (2, 500, -1) is 2.500e-1, or 0.25.
    void editScaleFactor(double before, double after, double exponent) {
        editDigits({{&ScreenKey::ScaleFactorCurrentNumberBeforeDot, before},
                    {&ScreenKey::ScaleFactorCurrentNumberAfterDot, after},
                    {&ScreenKey::ScaleFactorCurrentExponent, exponent}});
    }

    ScreenRig rig{readingOnePointFive()};
};

// The cases build on each other and must keep their order: the ignored 2.000e7 is recognised by
// the -0.005 that the case before it left in force.
TEST_F(FunctionSettings, FixedOffsetEntriesAreTakenWithinTheirLimits) {
    const struct {
        const char* name;
        double sign, before, after, exponent;
        double expected;  // NaN: no offset afterwards
        const wchar_t* shownText;
    } cases[] = {
        {"1.234 W", 0, 1, 234, 0, 1.234, L"1.234W"},
        {"negative milliwatts", 1, 5, 0, -3, -0.005, L"-5.000mW"},
        {"2.000e7 is ignored", 0, 2, 0, 7, -0.005, L"-5.000mW"},
        {"0 removes the offset", 0, 0, 0, 0, std::nan(""), L"0.000W"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editOffset(c.sign, c.before, c.after, c.exponent);
        choose(ScreenKey::SetFixedOffset);
        const double offset = rig.brain().offset();
        // NaN is equal to nothing, itself included, so a removed offset needs a check of its own
        // instead of a comparison.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(offset)) << offset;
        } else {
            EXPECT_NEAR(offset, c.expected, std::abs(c.expected) * 1e-9);
        }
        // The editor's preview and the value in force must agree after the command. For the
        // ignored entry this means that the preview, too, is back at -5.000mW and no longer shows
        // the digits typed.
        EXPECT_EQ(shown(ScreenKey::FixedOffsetCurrentFormatNumber), c.shownText);
        EXPECT_EQ(shown(ScreenKey::FixedOffsetValue), c.shownText);
    }
}

TEST_F(FunctionSettings, EditingADigitPreviewsTheOffsetBeforeAnyCommand) {
    editOffset(0, 2, 500, 0);
    EXPECT_EQ(shown(ScreenKey::FixedOffsetCurrentFormatNumber), L"2.500W");
    // Only the sign is edited; the 2.500 typed before must still be in the other digits, which
    // gives -2.500W.
    editDigits({{&ScreenKey::FixedOffsetCurrentSign, 1}});
    EXPECT_EQ(shown(ScreenKey::FixedOffsetCurrentFormatNumber), L"-2.500W");
    // Edits alone change what the screen previews. The measurement has no offset until
    // SetFixedOffset is chosen.
    EXPECT_TRUE(std::isnan(rig.brain().offset()));
}

TEST_F(FunctionSettings, CancelPutsTheEditorsBackToTheValuesInForce) {
    editOffset(0, 1, 500, 0);
    choose(ScreenKey::SetFixedOffset);
    // Typed but not set: -7.007e3 must leave no trace after the cancel, neither in the editors nor
    // in the offset in force.
    editOffset(1, 7, 7, 3);
    // Forgets what the screen sent so far, so that `lastWith` below can find only what the cancel
    // itself sends.
    rig.clearSent();
    choose(ScreenKey::OnCancelEditLimit);
    const auto sent = rig.lastWith(ScreenKey::FixedOffsetCurrentNumberBeforeDot);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->number(ScreenKey::FixedOffsetCurrentSign), 0);
    EXPECT_EQ(sent->number(ScreenKey::FixedOffsetCurrentNumberBeforeDot), 1);
    EXPECT_EQ(sent->number(ScreenKey::FixedOffsetCurrentNumberAfterDot), 500);
    EXPECT_EQ(sent->number(ScreenKey::FixedOffsetCurrentExponent), 0);
    EXPECT_TRUE(sent->has(ScreenKey::DensityDiameterCurrentNumberBeforeDot));
    EXPECT_FALSE(sent->has(ScreenKey::SetFixedOffset)) << "cancel sends the editors only";
    EXPECT_DOUBLE_EQ(rig.brain().offset(), 1.5);
}

// The upper limit lies between 9999, which is taken, and 10000, which leaves 9999 in force. A
// factor of 1 changes nothing and is kept as no factor at all, NaN, though the screen still shows
// 1.000e+00. The cases run in order on one rig.
TEST_F(FunctionSettings, ScaleFactorLimitsAndOneMeansNone) {
    const struct {
        const char* name;
        double before, after, exponent;
        double expected;
        const wchar_t* shownText;
    } cases[] = {
        {"9.999e3 is taken", 9, 999, 3, 9999, L"9.999e+03"},
        {"1.000e4 is ignored", 1, 0, 4, 9999, L"9.999e+03"},
        {"2.5e-1", 2, 500, -1, 0.25, L"2.500e-01"},
        {"1 removes the factor", 1, 0, 0, std::nan(""), L"1.000e+00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editScaleFactor(c.before, c.after, c.exponent);
        choose(ScreenKey::SetScaleFactor);
        const double factor = rig.brain().scaleFactor();
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(factor)) << factor;
        } else {
            EXPECT_NEAR(factor, c.expected, c.expected * 1e-9);
        }
        EXPECT_EQ(shown(ScreenKey::ScaleFactorValue), c.shownText);
    }
    // The last case left no factor, so one is set again: otherwise ClearScaleFactor would have
    // nothing to remove and the check after it would prove nothing.
    editScaleFactor(3, 0, 0);
    choose(ScreenKey::SetScaleFactor);
    EXPECT_DOUBLE_EQ(rig.brain().scaleFactor(), 3.0);
    EXPECT_EQ(shownFlag(ScreenKey::IsScaleFactorEnabled), true);
    choose(ScreenKey::ClearScaleFactor);
    EXPECT_TRUE(std::isnan(rig.brain().scaleFactor()));
}

TEST_F(FunctionSettings, ReferenceStartsDisabledAndAValidOneEndsTheDensity) {
    EXPECT_EQ(shown(ScreenKey::ReferenceValue), L"Disabled");
    // Without a reference the row reads Disabled, yet its editor starts at 1.000e0 and not at
    // zeros.
    EXPECT_EQ(shownNumber(ScreenKey::ReferenceCurrentNumberBeforeDot), 1);
    EXPECT_EQ(shownNumber(ScreenKey::ReferenceCurrentNumberAfterDot), 0);
    EXPECT_EQ(shownNumber(ScreenKey::ReferenceCurrentExponent), 0);

    choose(ScreenKey::DensityCommands, 1);  // a rectangle of the default 10 x 10 mm
    EXPECT_EQ(shown(ScreenKey::DensityValue), L"Rectangle");

    // 2.500e-3 W. The preview writes it as 2.500mW, while the mediator holds it in watts, 0.0025.
    editDigits({{&ScreenKey::ReferenceCurrentNumberBeforeDot, 2},
                {&ScreenKey::ReferenceCurrentNumberAfterDot, 500},
                {&ScreenKey::ReferenceCurrentExponent, -3}});
    EXPECT_EQ(shown(ScreenKey::ReferenceCurrentFormatNumber), L"2.500mW");
    choose(ScreenKey::SetReference);
    EXPECT_NEAR(rig.brain().normalizeReference(), 0.0025, 1e-12);
    EXPECT_EQ(shown(ScreenKey::ReferenceValue), L"2.500mW");
    // Reference and density exclude each other here: setting the first has put the rectangle
    // chosen above back to entry 0.
    EXPECT_EQ(shown(ScreenKey::DensityValue), L"Disabled");
    EXPECT_EQ(shownNumber(ScreenKey::DensityIndex), 0);

    choose(ScreenKey::ClearReference);
    EXPECT_TRUE(std::isnan(rig.brain().normalizeReference()));
    EXPECT_EQ(shown(ScreenKey::ReferenceValue), L"Disabled");
}

TEST_F(FunctionSettings, DensityAreasFromTheLengthEditors) {
    // The length editors count whole millimetres and hundredths, so 11 and 30 make 11.30 mm, and
    // the row shows it without the trailing zero.
    editDigits({{&ScreenKey::DensityDiameterCurrentNumberBeforeDot, 11},
                {&ScreenKey::DensityDiameterCurrentNumberAfterDot, 30}});
    choose(ScreenKey::DensityCommands, 2);
    // Kept in a local because `boost::get` on a pointer returns a pointer into the variant, or
    // null when it holds another kind of area.
    const DensitySetting circleArea = rig.brain().densitySettings();
    const auto* circle = boost::get<Density::Circle>(&circleArea);
    ASSERT_NE(circle, nullptr);
    EXPECT_NEAR(circle->diameter, 11.3, 1e-9);
    EXPECT_EQ(shown(ScreenKey::DensityValue), L"Circle");
    EXPECT_EQ(shownNumber(ScreenKey::DensityIndex), 2);
    EXPECT_EQ(shownFlag(ScreenKey::IsCircle), true);
    EXPECT_EQ(shownFlag(ScreenKey::IsRectangle), false);
    EXPECT_EQ(shown(ScreenKey::DensityDiameterValue), L"11.3mm");
    // Read back, the digits are the ones entered (no 11 mm and 29 hundredths).
    EXPECT_EQ(shownNumber(ScreenKey::DensityDiameterCurrentNumberAfterDot), 30);

    editDigits({{&ScreenKey::DensityWidthCurrentNumberBeforeDot, 5},
                {&ScreenKey::DensityWidthCurrentNumberAfterDot, 50},
                {&ScreenKey::DensityHeightCurrentNumberBeforeDot, 2},
                {&ScreenKey::DensityHeightCurrentNumberAfterDot, 0}});
    // One command changes the circle into a rectangle and takes both lengths: the height of 2.0 mm
    // is in force without a command for the height.
    choose(ScreenKey::SetDensityWidth);
    const DensitySetting rectangleArea = rig.brain().densitySettings();
    const auto* rectangle = boost::get<Density::Rectangle>(&rectangleArea);
    ASSERT_NE(rectangle, nullptr);
    EXPECT_NEAR(rectangle->width, 5.5, 1e-9);
    EXPECT_NEAR(rectangle->height, 2.0, 1e-9);
    EXPECT_EQ(shown(ScreenKey::DensityWidthValue), L"5.5mm");
    EXPECT_EQ(shown(ScreenKey::DensityHeightValue), L"2mm");
    EXPECT_EQ(shown(ScreenKey::UnitsPlaceHolder), L"MW/cm\u00b2");

    choose(ScreenKey::DensityCommands, 0);
    // Index 0 is the variant's first alternative, the one that stands for no area.
    EXPECT_EQ(rig.brain().densitySettings().which(), 0);
    EXPECT_EQ(shown(ScreenKey::DensityValue), L"Disabled");
}

TEST_F(FunctionSettings, ApplyTakesTheReadingAndTheRawReadingIsShown) {
    // Blocks of readings are asked for only once the head is streaming.
    ASSERT_TRUE(rig.runUntil([&] { return rig.head().streaming(); }));
    // The first reading takes the head down from its 30 W range, and the range change starts
    // the display's average afresh: the raw reading shows at once, the display reading once
    // readings on the new range have come.
    const auto bothShown = [&] {
        return shown(ScreenKey::RawReading) == L"1.500" &&
               shown(ScreenKey::NumericReading) == L"1.500";
    };
    // Waits for at most 40 blocks, 2.8 s on the rig's clock. If the readings never show, the loop
    // simply ends and the two checks after it report what was on the screen.
    for (int i = 0; i < 40 && !bothShown(); ++i) {
        ASSERT_TRUE(rig.streamBlock());
        rig.advance(70);
    }
    // Written at the digits of the 3 W range the head went to.
    EXPECT_EQ(shown(ScreenKey::NumericReading), L"1.500");
    EXPECT_EQ(shown(ScreenKey::RawReading), L"1.500");
    EXPECT_EQ(shown(ScreenKey::RawUnits), L"W");
    ASSERT_EQ(shownFlag(ScreenKey::IsFixedOffsetEnabled), true);
    const Ui::ScreenParam* apply = rig.latest(ScreenKey::ApplyFixedOffset);
    ASSERT_NE(apply, nullptr);
    EXPECT_EQ(apply->value.get<Ui::Command>()->caption, L"Apply");
    // No digit was edited, so the 1.5 now in force can only come from the reading.
    choose(ScreenKey::ApplyFixedOffset);
    EXPECT_DOUBLE_EQ(rig.brain().offset(), 1.5);
    EXPECT_EQ(shown(ScreenKey::FixedOffsetValue), L"1.500W");
    choose(ScreenKey::ClearFixedOffset);
    EXPECT_TRUE(std::isnan(rig.brain().offset()));
}

// Apply and Clear change the value in force while its editor is open: the editor's digits show
// the new value at once, as the editor opened afresh does, not the value they showed before.
TEST_F(FunctionSettings, AnOpenEditorShowsTheValueInForceAfterApplyAndClear) {
    ASSERT_TRUE(rig.runUntil([&] { return rig.head().streaming(); }));
    for (int i = 0; i < 40 && shown(ScreenKey::RawReading) != L"1.50"; ++i) {
        ASSERT_TRUE(rig.streamBlock());
        rig.advance(70);
    }
    // All cases share one rig, and each starts on the row where the last one ended. Two Downs lead
    // from the offset to the reference, and one Up from there to the scale factor between them.
    const struct {
        const char* name;
        std::vector<const wchar_t*> open;  // from the row opened before
        const wchar_t* command;
    } cases[] = {
        {"offset, Apply", {L"Enter"}, L"SoftKey2"},
        {"offset, Clear", {L"Enter"}, L"SoftKey3"},
        {"reference, Apply", {L"Down", L"Down", L"Enter"}, L"SoftKey2"},
        {"reference, Clear", {L"Enter"}, L"SoftKey3"},
        // The factor set to 2 with its editor (Up on the first digit, OK), then cleared.
        {"scale factor, Clear", {L"Up", L"Enter", L"Up", L"SoftKey1", L"Enter"}, L"SoftKey3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const wchar_t* key : c.open)
            rig.press(key);
        rig.press(c.command);
        // The picture is taken right after the command, with the editor still open. Opened afresh,
        // the editor reads the value in force, so equal pixels prove that the open one showed that
        // value too.
        const std::vector<COLORREF> after = screentest::ScreenPicture().cut(screentest::topmostWindow());
        rig.pressAll({L"SoftKey4", L"Enter"});  // Cancel, and the editor afresh
        EXPECT_TRUE(screentest::ScreenPicture().cut(screentest::topmostWindow()) == after)
            << "the editor shows another value than the one in force";
        rig.press(L"SoftKey4");
    }
    // The last command for each value was Clear, and the Cancels pressed since then must not have
    // brought one back.
    EXPECT_TRUE(std::isnan(rig.brain().offset()));
    EXPECT_TRUE(std::isnan(rig.brain().normalizeReference()));
    EXPECT_TRUE(std::isnan(rig.brain().scaleFactor()));
}

// Needs a different head from the fixture's thermopile, so it builds its own rig.
TEST(FunctionSettingsModes, WithoutTheOffsetInTheModeOnlySetIsOffered) {
    // Mode 10 (dosage) keeps no fixed offset.
    RigOptions options;
    // The profile replaces the whole head description, so the modes have to be set after it.
    options.head = sim::head::HeadProfile::photodiode();
    options.head.modes = {2, 4, 10, 16};
    options.head.mode = 10;
    ScreenRig rig(options);
    rig.requestScreen(Ui::functionSettingsScreen);
    const Sent screen = rig.lastScreen();
    ASSERT_EQ(screen.screenNumber, Ui::functionSettingsScreen);
    EXPECT_EQ(screen.flag(ScreenKey::IsFixedOffsetEnabled), false);
    // Commands that do not apply are still sent, but with index -1 and an empty caption, so
    // nothing is left to select or to read.
    for (const std::wstring* key : {&ScreenKey::ClearFixedOffset, &ScreenKey::ApplyFixedOffset}) {
        const auto* command = screen.get<Ui::Command>(*key);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->index, -1);
        EXPECT_EQ(command->caption, L"");
    }
    EXPECT_GE(screen.get<Ui::Command>(ScreenKey::SetFixedOffset)->index, 0);
}

TEST(NumberEditors, DigitsOfAValueAndBack) {
    // Digits are sign, before the dot, thousandths and exponent: 9999 is 9.999e3. Zero and NaN
    // both give all zeros.
    const struct {
        double value;
        DecimalDigits digits;
    } decimals[] = {
        {1.234, {0, 1, 234, 0}},
        {-0.005, {1, 5, 0, -3}},
        {9999, {0, 9, 999, 3}},
        {0, {0, 0, 0, 0}},
        {std::nan(""), {0, 0, 0, 0}},
    };
    for (const auto& c : decimals) {
        SCOPED_TRACE(c.value);
        const DecimalDigits d = DecimalDigits::of(c.value);
        EXPECT_EQ(d.sign, c.digits.sign);
        EXPECT_EQ(d.beforeDot, c.digits.beforeDot);
        EXPECT_EQ(d.afterDot, c.digits.afterDot);
        EXPECT_EQ(d.exponent, c.digits.exponent);
        // NaN cannot be read back from its digits. For 0 the tolerance is 0 as well, so that value
        // must come back exactly.
        if (std::isfinite(c.value)) {
            EXPECT_NEAR(d.value(), c.value, std::abs(c.value) * 1e-12);
        }
    }
    // Lengths are rounded to the nearest hundredth, with a carry: 0.999 becomes 100 hundredths and
    // so 1 mm and 0, while 4.994 stays at 4 and 99. Cutting off instead could turn 2.3, which a
    // double cannot hold exactly, into 2 and 29.
    const struct {
        double millimetres;
        double whole, hundredths;
    } lengths[] = {{2.3, 2, 30}, {11.3, 11, 30}, {10, 10, 0}, {0.999, 1, 0}, {4.994, 4, 99}};
    for (const auto& c : lengths) {
        SCOPED_TRACE(c.millimetres);
        const LengthDigits l = LengthDigits::of(c.millimetres);
        EXPECT_EQ(l.whole, c.whole);
        EXPECT_EQ(l.hundredths, c.hundredths);
    }
}

}  // namespace
