// The calibrate-factor and calibrate-response screens end to end: the procedure chosen on the
// calibration options screen, the mode and range forced at the head, the edited factor, and the
// CQ, RQ and HC commands the simulated head records.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "meter/screens/ScreenKeys.h"
#include "meter/screens/tests/ScreenRig.h"
#include "meter/screens/tests/TextInk.h"

namespace {

using screentest::RigOptions;
using screentest::ScreenRig;
using screentest::Sent;
using screentest::withHead;
using sim::head::HeadProfile;

HeadProfile thermopileWith(double overall, double sensitivity) {
    HeadProfile head = HeadProfile::thermopile();
    head.calibration = sim::head::CalibrationValues{overall, 1.0, 0.0, sensitivity};
    return head;
}

std::wstring shown(const ScreenRig& rig, const std::wstring& key) {
    const Ui::ScreenParam* p = rig.latest(key);
    const auto* text = p ? p->value.get<Ui::UiString>() : nullptr;
    return text ? text->text() : L"<absent>";
}

// Commands that write `keyword` ("$RQ"), not the queries ("$RQ 0").
std::size_t writes(ScreenRig& rig, const std::string& keyword) {
    return rig.headCommandCount(keyword + " ") - rig.headCommandCount(keyword + " 0");
}

// The head in `mode` on its range number 0, as the calibration screens hold it, with the screen's
// parameters sent again after the head's confirmation.
void awaitFixedRange(ScreenRig& rig, int mode) {
    ASSERT_TRUE(rig.runUntil([&] {
        const HeadSettings& settings = rig.brain().headSettings();
        return rig.head().profile().ranges.selected() == 0 && rig.head().profile().mode == mode &&
               settings.range != nullptr && settings.range->currentIndex() == settings.range->rangeNumberOffset() &&
               settings.mode != nullptr &&
               settings.mode->modes()[static_cast<std::size_t>(settings.mode->currentIndex())] == mode;
    })) << "the head did not settle on a fixed range";
}

// Through the calibration options screen: select the procedure, then Continue; then until the
// head holds the procedure's mode on a fixed range.
void openProcedure(ScreenRig& rig, const std::wstring& selectKey, int mode = 2) {
    rig.requestScreen(Ui::calibrationOptionsScreen);
    ASSERT_GE(rig.commandIndex(selectKey), 0) << "the head does not offer the procedure";
    rig.select(rig.commandIndex(selectKey));
    rig.select(rig.commandIndex(ScreenKey::ChooseFactorCommand));
    awaitFixedRange(rig, mode);
}

// Readings on the clock: each block read by the meter, then `stepMs` on.
void stream(ScreenRig& rig, int blocks, std::uint64_t stepMs = 70) {
    ASSERT_TRUE(rig.runUntil([&] { return rig.head().streaming(); })) << "the head does not stream";
    for (int i = 0; i < blocks; ++i) {
        ASSERT_TRUE(rig.streamBlock());
        rig.advance(stepMs);
    }
}

TEST(CalibrateFactor, ShowsTheThermopileFactorAndSensitivityAndEditsToFourDecimals) {
    ScreenRig rig(withHead(thermopileWith(1.2346, 0.000123)));
    openProcedure(rig, ScreenKey::SetSensitivityCal);
    const Sent screen = rig.lastScreen();
    ASSERT_EQ(screen.screenNumber, Ui::calibrationFactorScreen);
    rig.settle();
    EXPECT_EQ(screen.text(ScreenKey::CurrentFactorValue), L"1.2346");
    EXPECT_EQ(screen.text(ScreenKey::CurrentSensitivityValue), L"1.2300E-04");
    EXPECT_EQ(screen.number(ScreenKey::AdjustedFactorBeforeDot), 1);
    EXPECT_EQ(screen.number(ScreenKey::AdjustedFactorAfterDot), 2346);
    EXPECT_EQ(screen.text(ScreenKey::CalFactorText), L"Cal. Factor:");
    EXPECT_EQ(screen.flag(ScreenKey::CanChangeSettings), true);
    EXPECT_EQ(screen.flag(ScreenKey::HasSensitivity), true);
    for (const std::wstring* key : {&ScreenKey::HasPowerWithLaser, &ScreenKey::HasEnergy, &ScreenKey::HasResponse,
                                    &ScreenKey::HasPhotoOverallFactor, &ScreenKey::HasPyroOverallFactor,
                                    &ScreenKey::HasEnergyWithLaser}) {
        EXPECT_EQ(screen.flag(*key), false) << std::string(key->begin(), key->end());
    }
    EXPECT_EQ(screen.get<Ui::Command>(ScreenKey::SaveCalFactorCommand)->caption, L"Save");

    // 1.2346 edited to 1.2000: the adjusted factor and the sensitivity it implies.
    rig.edit(*rig.latest(ScreenKey::AdjustedFactorAfterDot), 2000);
    EXPECT_EQ(shown(rig, ScreenKey::AdjustedFactorValue), L"1.2000");
    wchar_t expected[32];
    std::swprintf(expected, 32, L"%5.4E", 1.2346 / 1.2 * 0.000123);
    EXPECT_EQ(shown(rig, ScreenKey::AdjustedSensitivityValue), expected);
    // Nothing reaches the head until Save.
    EXPECT_EQ(writes(rig, "$CQ"), 0u);
}

TEST(CalibrateFactor, EnteringForcesTheProcedureModeAndAFixedRange) {
    const struct {
        const char* name;
        const std::wstring* selectKey;
        int mode;
        bool modeSent;
    } cases[] = {
        {"energy factor from power", &ScreenKey::SetEnergyCal, 3, true},
        {"overall factor in power", &ScreenKey::SetSensitivityCal, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRig rig;  // the thermopile measures power on its AUTO range
        rig.head().clearCalls();
        openProcedure(rig, *c.selectKey, c.mode);
        EXPECT_EQ(writes(rig, "$MM"), c.modeSent ? 1u : 0u);
        // AUTO was replaced by the first range: head range number 0.
        EXPECT_EQ(rig.headCommandCount("$WN 0"), 1u);
        // The settings menu of this screen offers no AUTO entry, and the screen stays.
        EXPECT_EQ(rig.shownScreen(), Ui::calibrationFactorScreen);
        const Ui::ScreenParam* ranges = rig.latest(ScreenKey::RangeCommands);
        ASSERT_NE(ranges, nullptr);
        for (const auto& entry : *ranges->value.get<std::vector<Ui::Command>>()) {
            EXPECT_NE(entry.caption, L"AUTO");
        }
    }
}

TEST(CalibrateFactor, SaveStoresTheFactorInTheHeadAndLeavingKeepsIt) {
    ScreenRig rig(withHead(thermopileWith(1.0, 0.0001)));
    openProcedure(rig, ScreenKey::SetSensitivityCal);
    rig.edit(*rig.latest(ScreenKey::AdjustedFactorAfterDot), 500);
    rig.head().clearCalls();
    rig.select(rig.commandIndex(ScreenKey::SaveCalFactorCommand));
    EXPECT_TRUE(rig.awaitHeadCommand("$CQ 1 10500"));
    EXPECT_TRUE(rig.awaitHeadCommand("$HC C"));
    ASSERT_TRUE(rig.runUntil([&] { return rig.head().profile().calibration->overall == 1.05; }));

    rig.head().clearCalls();
    rig.requestScreen(Ui::mainMenuScreen);
    rig.settle();
    EXPECT_EQ(writes(rig, "$CQ"), 0u) << "leaving after Save keeps the saved factor";
    EXPECT_EQ(rig.headCommandCount("$HC"), 0u);
    EXPECT_DOUBLE_EQ(rig.head().profile().calibration->overall, 1.05);
}

// The host switched the head off: the head does not answer the save, and the meter cycles its
// power, which brings it back. The screen says that the factor was not saved, keeps the factor in
// force (as the head, taken up again, reports it) and shows the reading again.
TEST(CalibrateFactor, ASaveTheHeadDidNotTakeSaysSoAndKeepsTheFactorInForce) {
    HeadProfile head = thermopileWith(1.2346, 0.0001);
    head.values = sim::head::ValueSequence::constant(1.5);
    ScreenRig rig(withHead(head));
    openProcedure(rig, ScreenKey::SetSensitivityCal);
    stream(rig, 3);
    rig.brain().setHeadPower(false);
    ASSERT_TRUE(rig.runUntil([&] { return !rig.head().powered(); }));
    rig.edit(*rig.latest(ScreenKey::AdjustedFactorAfterDot), 500);
    rig.head().clearCalls();
    rig.press(L"SoftKey4");  // Save
    const auto notSaved = [&]() -> std::optional<bool> {
        const std::optional<Sent> sent = rig.lastWith(ScreenKey::IsFactorNotSaved);
        return sent ? sent->flag(ScreenKey::IsFactorNotSaved) : std::nullopt;
    };

    ASSERT_TRUE(rig.runUntil([&] { return rig.head().powered(); })) << "the meter did not cycle the head's power";
    ASSERT_TRUE(rig.awaitHeadCommand("$__EV 1")) << "the head was not taken up again";
    ASSERT_TRUE(rig.awaitHeadThread());
    EXPECT_DOUBLE_EQ(rig.head().profile().calibration->overall, 1.2346);
    EXPECT_EQ(notSaved(), true)
        << "the screen does not say that the factor was not saved";
    EXPECT_EQ(shown(rig, ScreenKey::CurrentFactorValue), L"1.2346");
    for (int i = 0; i < 40 && shown(rig, ScreenKey::NumericReading).empty(); ++i) stream(rig, 1);
    EXPECT_EQ(shown(rig, ScreenKey::NumericReading), L"1.50");
    rig.settle();
    const screentest::ScreenPicture picture;
    const RECT factorRow{70, 96, 200, 116};
    EXPECT_TRUE(screentest::drawnIn(picture, factorRow, screentest::inkOf(L"1.2346", 12)))
        << "\"Cal. Factor:\" does not show the factor in force";
    const RECT footLine{0, 200, 320, 222};
    EXPECT_TRUE(screentest::drawnIn(picture, footLine, screentest::inkOf(L"not saved", 12)))
        << "the foot line does not say that the factor was not saved";

    // The next Save the head takes clears the word.
    rig.edit(*rig.latest(ScreenKey::AdjustedFactorAfterDot), 500);
    rig.head().clearCalls();
    rig.press(L"SoftKey4");
    ASSERT_TRUE(rig.awaitHeadCommand("$HC C"));
    ASSERT_TRUE(rig.awaitHeadThread());
    EXPECT_EQ(notSaved(), false);
    EXPECT_TRUE(rig.runUntil([&] { return shown(rig, ScreenKey::CurrentFactorValue) == L"1.0500"; }));
}

// 0.0010 + 1 is a hair below 1.0010 in binary: the head must still get 10010, and the screen
// then reads back the factor it showed.
TEST(CalibrateFactor, ASavedFactorReadsBackAsItWasShown) {
    ScreenRig rig(withHead(thermopileWith(1.0, 0.0001)));
    openProcedure(rig, ScreenKey::SetSensitivityCal);
    rig.edit(*rig.latest(ScreenKey::AdjustedFactorAfterDot), 10);
    EXPECT_EQ(shown(rig, ScreenKey::AdjustedFactorValue), L"1.0010");
    rig.head().clearCalls();
    rig.select(rig.commandIndex(ScreenKey::SaveCalFactorCommand));
    ASSERT_TRUE(rig.awaitHeadCommand("$HC C"));
    EXPECT_EQ(rig.headCommandCount("$CQ 1 10010"), 1u);
    EXPECT_TRUE(
        rig.runUntil([&] { return shown(rig, ScreenKey::CurrentFactorValue) != L"1.0000"; }));
    EXPECT_EQ(shown(rig, ScreenKey::CurrentFactorValue), L"1.0010");
}

TEST(CalibrateFactor, AFactorChangedMeanwhileBecomesTheReferenceAndStays) {
    ScreenRig rig(withHead(thermopileWith(1.0, 0.0001)));
    openProcedure(rig, ScreenKey::SetSensitivityCal);
    // The host changed the head's factor while the screen was shown: the head reports it, the
    // screen reads its reference again and leaving writes nothing.
    rig.brain().calibrationFactors().thermoOverall->set(1.1, false);
    ASSERT_TRUE(rig.runUntil([&] { return shown(rig, ScreenKey::CurrentFactorValue) == L"1.1000"; }));
    EXPECT_EQ(*rig.latest(ScreenKey::AdjustedFactorAfterDot)->value.get<double>(), 1000);
    rig.head().clearCalls();
    rig.requestScreen(Ui::mainMenuScreen);
    rig.settle();
    EXPECT_EQ(writes(rig, "$CQ"), 0u);
}

// The reading "Reading with it" foretells is the one the head sends once the factor is saved.
TEST(CalibrateFactor, ReadingTextsFollowTheEditedFactorAndTheSavedOne) {
    HeadProfile head = thermopileWith(1.0, 0.0001);
    head.values = sim::head::ValueSequence::constant(2.0);
    ScreenRig rig(withHead(head));
    openProcedure(rig, ScreenKey::SetSensitivityCal);
    rig.edit(*rig.latest(ScreenKey::AdjustedFactorBeforeDot), 1);
    rig.edit(*rig.latest(ScreenKey::AdjustedFactorAfterDot), 5000);
    ASSERT_TRUE(rig.runUntil([&] { return rig.head().streaming(); }));
    for (int i = 0; i < 40 && shown(rig, ScreenKey::AdjustedReading) != L"3.00"; ++i) stream(rig, 1);
    // At the display exponent of the fixed 30 W range.
    EXPECT_EQ(shown(rig, ScreenKey::NumericReading), L"2.00");
    EXPECT_EQ(shown(rig, ScreenKey::ReadingUnits), L"W");
    EXPECT_EQ(shown(rig, ScreenKey::AdjustedReading), L"3.00");

    rig.select(rig.commandIndex(ScreenKey::SaveCalFactorCommand));
    ASSERT_TRUE(rig.awaitHeadCommand("$HC C"));
    for (int i = 0; i < 40 && shown(rig, ScreenKey::NumericReading) != L"3.00"; ++i) stream(rig, 1);
    EXPECT_EQ(shown(rig, ScreenKey::NumericReading), L"3.00");
}

// Every time the screen is sent, on a visit or when the head's settings are read again, it
// carries the factor being edited beside the factor in force, so "New factor:" is never blank.
TEST(CalibrateFactor, EverySendingOfTheScreenCarriesTheFactorBeingEdited) {
    ScreenRig rig(withHead(thermopileWith(1.2346, 0.0001)));
    const auto expectBothFactors = [&](const std::wstring& factor) {
        const std::optional<Sent> sent = rig.lastWith(ScreenKey::CurrentFactorValue);
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->text(ScreenKey::CurrentFactorValue), factor);
        EXPECT_EQ(sent->text(ScreenKey::AdjustedFactorValue), factor);
    };
    {
        SCOPED_TRACE("the first visit");
        rig.clearSent();
        openProcedure(rig, ScreenKey::SetSensitivityCal);
        expectBothFactors(L"1.2346");
    }
    {
        // The head already holds the procedure's mode and range: nothing is read again.
        SCOPED_TRACE("the next visit");
        rig.press(L"SoftKey1");  // Back to the procedures
        ASSERT_EQ(rig.shownScreen(), Ui::calibrationOptionsScreen);
        rig.clearSent();
        openProcedure(rig, ScreenKey::SetSensitivityCal);
        expectBothFactors(L"1.2346");
        // The "New factor:" row, its value in the settings table's 12-pixel font.
        const RECT newFactorRow{70, 126, 200, 145};
        EXPECT_TRUE(screentest::drawnIn(screentest::ScreenPicture(), newFactorRow, screentest::inkOf(L"1.2346", 12)))
            << "\"New factor:\" is blank";
    }
    {
        SCOPED_TRACE("the head's settings read again");
        rig.clearSent();
        rig.brain().calibrationFactors().thermoOverall->set(1.1, false);
        ASSERT_TRUE(rig.runUntil([&] { return shown(rig, ScreenKey::CurrentFactorValue) == L"1.1000"; }));
        expectBothFactors(L"1.1000");
    }
}

TEST(CalibrateFactor, WithoutASensitivityReportedNoneIsShown) {
    ScreenRig rig(withHead(thermopileWith(1.0, std::nan(""))));
    openProcedure(rig, ScreenKey::SetSensitivityCal);
    const Sent screen = rig.lastScreen();
    ASSERT_EQ(screen.screenNumber, Ui::calibrationFactorScreen);
    EXPECT_FALSE(screen.has(ScreenKey::CurrentSensitivityValue));
    EXPECT_EQ(screen.text(ScreenKey::AdjustedSensitivityValue), L"0.0000E+00");
}

// The response procedure on the thermopile, with readings of 1.5 W.
class CalibrateResponse : public testing::Test {
protected:
    static RigOptions options() {
        HeadProfile head = HeadProfile::thermopile();
        head.responseFactor = 1.2;
        head.values = sim::head::ValueSequence::constant(1.5);
        return withHead(head);
    }
    void next() { rig.select(rig.commandIndex(ScreenKey::ResponseCalNextCommand)); }
    void back() { rig.select(rig.commandIndex(ScreenKey::ResponseCalBackCommand)); }
    // Through the steps to the line graph: the power measured, the factor's four decimals set to
    // `decimals` and the factor tried on the head.
    void tryFactorWithDecimals(double decimals) {
        openProcedure(rig, ScreenKey::SetResponseCal);
        next();
        ASSERT_TRUE(streamUntilScreen(Ui::responseGetZeroScreen, 40, 100));
        next();
        rig.edit(*rig.latest(ScreenKey::AdjustedFactorAfterDot), decimals);
        next();
        next();
    }
    // Readings a second apart until the graph stops after its twenty seconds.
    void untilTheGraphStops() {
        ASSERT_TRUE(rig.runUntil([&] {
            stream(rig, 1, 1000);
            const Ui::ScreenParam* graphing = rig.latest(ScreenKey::IsGraphing);
            return graphing && !*graphing->value.get<bool>();
        }, std::chrono::seconds(60)));
    }
    // Streams until the shown screen is `screen`; false after `blocks` blocks.
    bool streamUntilScreen(int screen, int blocks, std::uint64_t stepMs) {
        for (int i = 0; i < blocks && rig.shownScreen() != screen; ++i) stream(rig, 1, stepMs);
        return rig.shownScreen() == screen;
    }

    ScreenRig rig{options()};
};

TEST_F(CalibrateResponse, TheSixStepsTryTheFactorAndFinishSavesIt) {
    openProcedure(rig, ScreenKey::SetResponseCal);
    Sent step = rig.lastScreen();
    ASSERT_EQ(step.screenNumber, Ui::responseGetReadingScreen);
    EXPECT_EQ(step.text(ScreenKey::ResponseCalInstructionText), L"Wait for stable power and press NEXT.");
    EXPECT_EQ(step.flag(ScreenKey::CanChangeSettings), true);
    EXPECT_EQ(step.text(ScreenKey::CurrentFactorValue), L"1.2000");
    EXPECT_FALSE(step.has(ScreenKey::ResponseCalBackCommand));
    EXPECT_FALSE(step.has(ScreenKey::ScaleMax) && step.number(ScreenKey::ScaleMax) == 2.0);

    next();  // scaling
    EXPECT_EQ(shown(rig, ScreenKey::ResponseCalInstructionText), L"Scaling...");
    EXPECT_EQ(rig.commandIndex(ScreenKey::ResponseCalNextCommand), -1);
    ASSERT_TRUE(streamUntilScreen(Ui::responseGetZeroScreen, 40, 100)) << "one second of readings ends the scaling";
    EXPECT_EQ(rig.lastScreen().flag(ScreenKey::CanChangeSettings), false);

    next();
    step = rig.lastScreen();
    ASSERT_EQ(step.screenNumber, Ui::responseAdjustFactorScreen);
    EXPECT_EQ(step.number(ScreenKey::AdjustedFactorBeforeDot), 1);
    EXPECT_EQ(step.number(ScreenKey::AdjustedFactorAfterDot), 2000);
    rig.edit(*step.find(ScreenKey::AdjustedFactorAfterDot), 2500);
    EXPECT_EQ(shown(rig, ScreenKey::AdjustedFactorValue), L"1.2500");

    next();
    ASSERT_EQ(rig.shownScreen(), Ui::responseDisplayFactorScreen);
    EXPECT_EQ(rig.lastScreen().text(ScreenKey::AdjustedFactorValue), L"1.2500");
    rig.head().clearCalls();
    next();  // the factor is tried, not kept
    step = rig.lastScreen();
    ASSERT_EQ(step.screenNumber, Ui::responseLineGraphScreen);
    EXPECT_TRUE(rig.awaitHeadCommand("$RQ 12500"));
    EXPECT_EQ(rig.headCommandCount("$HC"), 0u);
    EXPECT_EQ(step.flag(ScreenKey::IsGraphing), true);
    EXPECT_EQ(step.text(ScreenKey::ScaledValue), L"1.50W");
    EXPECT_DOUBLE_EQ(step.number(ScreenKey::ScaleMax), 1.5 * 4 / 3);

    // Twenty seconds of readings freeze the graph and offer Finish.
    untilTheGraphStops();
    const Ui::ScreenParam* finish = rig.latest(ScreenKey::ResponseCalNextCommand);
    ASSERT_NE(finish, nullptr);
    EXPECT_EQ(finish->value.get<Ui::Command>()->caption, L"Finish");
    rig.head().clearCalls();
    next();
    EXPECT_TRUE(rig.awaitHeadCommand("$RQ 12500"));
    EXPECT_TRUE(rig.awaitHeadCommand("$HC R"));
    ASSERT_TRUE(rig.runUntil([&] { return rig.head().profile().responseFactor == 1.25; }));

    rig.head().clearCalls();
    rig.requestScreen(Ui::mainMenuScreen);
    rig.settle();
    EXPECT_EQ(writes(rig, "$RQ"), 0u) << "the saved factor stays";
}

// Finish says that the factor was saved and shows it as the factor in force, in place of the
// stopped graph; going back to an earlier step takes the word away again.
TEST_F(CalibrateResponse, FinishConfirmsTheSaveAndShowsTheFactorInForce) {
    tryFactorWithDecimals(2500);
    untilTheGraphStops();
    ASSERT_EQ(rig.shownScreen(), Ui::responseLineGraphScreen);
    EXPECT_EQ(rig.lastScreen().flag(ScreenKey::IsFactorSaved), false) << "nothing is saved yet";
    EXPECT_EQ(shown(rig, ScreenKey::CurrentFactorValue), L"1.2000");

    rig.head().clearCalls();
    next();  // Finish
    ASSERT_TRUE(rig.awaitHeadCommand("$HC R"));
    // The head reports its changed setting and the meter reads its settings again: the screen is
    // sent anew, and says so.
    ASSERT_TRUE(rig.awaitHeadCommand("$SI"));
    ASSERT_TRUE(rig.awaitHeadThread());
    EXPECT_EQ(rig.lastWith(ScreenKey::IsFactorSaved)->flag(ScreenKey::IsFactorSaved), true)
        << "the confirmation went with the head's news";
    EXPECT_EQ(shown(rig, ScreenKey::CurrentFactorValue), L"1.2500");
    EXPECT_EQ(rig.shownScreen(), Ui::responseLineGraphScreen) << "the procedure stays on its last step";
    // Later news of the head's settings keep the word.
    rig.head().clearCalls();
    rig.brain().calibrationFactors().response->set(1.25, false);
    ASSERT_TRUE(rig.awaitHeadCommand("$SI"));
    ASSERT_TRUE(rig.awaitHeadThread());
    EXPECT_EQ(rig.lastWith(ScreenKey::IsFactorSaved)->flag(ScreenKey::IsFactorSaved), true);
    EXPECT_EQ(shown(rig, ScreenKey::CurrentFactorValue), L"1.2500");

    back();
    EXPECT_EQ(rig.lastScreen().flag(ScreenKey::IsFactorSaved), false);
    EXPECT_EQ(rig.lastScreen().text(ScreenKey::CurrentFactorValue), L"1.2500") << "the saved factor is in force";
}

// The head is busy when Finish is pressed: nothing is confirmed until the head has answered the
// save and the meter has read the factor it holds, and then the factor it reports is shown.
TEST_F(CalibrateResponse, FinishConfirmsOnlyWhatTheHeadReports) {
    tryFactorWithDecimals(2500);
    untilTheGraphStops();
    rig.head().clearCalls();
    rig.head().holdTransactions();
    rig.clearSent();
    next();  // Finish
    ASSERT_TRUE(rig.awaitHeadCommand("$RQ 12500"));
    rig.settle();
    const std::optional<Sent> early = rig.lastWith(ScreenKey::IsFactorSaved);
    EXPECT_FALSE(early && early->flag(ScreenKey::IsFactorSaved) == true) << "confirmed before the head answered";

    rig.head().releaseTransactions();
    ASSERT_TRUE(rig.awaitHeadCommand("$SI"));
    ASSERT_TRUE(rig.awaitHeadThread());
    const std::optional<Sent> confirmed = rig.lastWith(ScreenKey::IsFactorSaved);
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->flag(ScreenKey::IsFactorSaved), true);
    EXPECT_EQ(confirmed->text(ScreenKey::CurrentFactorValue), L"1.2500");
    EXPECT_DOUBLE_EQ(rig.brain().calibrationFactors().response->value(), 1.25) << "as the head reports it";
}

// The host switched the head off before Finish: the head does not answer the save, and the meter
// cycles its power, which brings it back with the factor it kept. The last step says that the
// factor was not saved, in place of the stopped graph, with the factor in force; a Finish the head
// takes then says that it was saved.
TEST_F(CalibrateResponse, AFinishTheHeadDidNotTakeSaysSoWithTheFactorInForce) {
    tryFactorWithDecimals(2500);
    untilTheGraphStops();
    rig.brain().setHeadPower(false);
    ASSERT_TRUE(rig.runUntil([&] { return !rig.head().powered(); }));
    rig.head().clearCalls();
    next();  // Finish
    ASSERT_TRUE(rig.runUntil([&] { return rig.head().powered(); })) << "the meter did not cycle the head's power";
    ASSERT_TRUE(rig.awaitHeadCommand("$__EV 1")) << "the head was not taken up again";
    ASSERT_TRUE(rig.awaitHeadThread());
    EXPECT_EQ(rig.head().profile().responseFactor, 1.2) << "the head kept the factor it had";
    EXPECT_EQ(rig.shownScreen(), Ui::responseLineGraphScreen) << "the procedure stays on its last step";
    const std::optional<Sent> notSaved = rig.lastWith(ScreenKey::IsFactorNotSaved);
    ASSERT_TRUE(notSaved) << "the screen does not say that the factor was not saved";
    EXPECT_EQ(notSaved->flag(ScreenKey::IsFactorNotSaved), true);
    EXPECT_EQ(shown(rig, ScreenKey::CurrentFactorValue), L"1.2000");
    rig.settle();
    EXPECT_TRUE(screentest::drawnIn(screentest::ScreenPicture(), RECT{0, 60, 320, 200},
                                    screentest::inkOf(L"not saved", 12)))
        << "the last step does not say that the factor was not saved";

    rig.head().clearCalls();
    next();  // Finish, the head on
    ASSERT_TRUE(rig.awaitHeadCommand("$HC R"));
    ASSERT_TRUE(rig.awaitHeadCommand("$SI"));
    ASSERT_TRUE(rig.awaitHeadThread());
    EXPECT_EQ(rig.lastWith(ScreenKey::IsFactorSaved)->flag(ScreenKey::IsFactorSaved), true);
    EXPECT_EQ(rig.lastWith(ScreenKey::IsFactorNotSaved)->flag(ScreenKey::IsFactorNotSaved), false);
    EXPECT_EQ(shown(rig, ScreenKey::CurrentFactorValue), L"1.2500");
}

TEST_F(CalibrateResponse, LeavingAfterATrialWritesTheReferenceBack) {
    tryFactorWithDecimals(5000);  // RQ 15000
    ASSERT_TRUE(rig.awaitHeadCommand("$RQ 15000"));
    ASSERT_TRUE(rig.runUntil([&] { return rig.head().profile().responseFactor == 1.5; }));
    ASSERT_TRUE(rig.runUntil([&] { return rig.brain().calibrationFactors().response->value() == 1.5; }));
    back();
    EXPECT_EQ(rig.shownScreen(), Ui::responseDisplayFactorScreen);
    rig.head().clearCalls();
    rig.requestScreen(Ui::mainMenuScreen);
    EXPECT_TRUE(rig.awaitHeadCommand("$RQ 12000"));
    EXPECT_TRUE(rig.awaitHeadCommand("$HC R"));
}

// The factor editor of both calibration screens, worked with the keys: a digit steps only onto a
// factor the head takes (0.0002 to 2.0000 with CQ, 0.0001 to 2.0000 with RQ), the nearest one
// when the digit would leave them, and the head is sent the factor shown.
TEST(CalibrationFactorEditor, OffersOnlyFactorsTheHeadTakes) {
    const struct {
        const char* name;
        bool response;
        double factor;  // the head's at the start
        std::vector<const wchar_t*> keys;  // on the editor, its cursor on the whole number
        std::wstring shown;
        std::string sent;
    } cases[] = {
        {"overall, within the limits", false, 1.2346, {L"Down"}, L"0.2346", "$CQ 1 2346\n"},
        {"overall, up past 2", false, 1.2346, {L"Up"}, L"2.0000", "$CQ 1 20000\n"},
        {"overall, a decimal up at 2", false, 2.0, {L"Right", L"Right", L"Right", L"Right", L"Up"}, L"2.0000",
         "$CQ 1 20000\n"},
        {"overall, down to 0", false, 1.0, {L"Down"}, L"0.0002", "$CQ 1 2\n"},
        // A digit at its end stays there: it never wraps round to the other end of the factors.
        {"overall, the whole number up at 2", false, 2.0, {L"Up"}, L"2.0000", "$CQ 1 20000\n"},
        {"overall, the whole number down at 0", false, 0.0002, {L"Down"}, L"0.0002", "$CQ 1 2\n"},
        {"overall, a decimal down at 0", false, 0.0002, {L"Right", L"Down"}, L"0.0002", "$CQ 1 2\n"},
        {"overall, a decimal up at 9", false, 1.9, {L"Right", L"Up"}, L"1.9000", "$CQ 1 19000\n"},
        {"response, up past 2", true, 1.2, {L"Up"}, L"2.0000", "$RQ 20000\n"},
        {"response, down to 0", true, 1.0, {L"Down"}, L"0.0001", "$RQ 1\n"},
        {"response, the whole number up at 2", true, 2.0, {L"Up"}, L"2.0000", "$RQ 20000\n"},
        {"response, a decimal down at 0.0001", true, 0.0001, {L"Left", L"Left", L"Down"}, L"0.0001",
         "$RQ 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeadProfile head = thermopileWith(c.factor, 0.0001);
        head.responseFactor = c.factor;
        head.values = sim::head::ValueSequence::constant(1.5);
        ScreenRig rig(withHead(head));
        if (c.response) {
            openProcedure(rig, ScreenKey::SetResponseCal);
            rig.press(L"SoftKey4");  // Next: the power is measured
            for (int i = 0; i < 40 && rig.shownScreen() != Ui::responseGetZeroScreen; ++i) stream(rig, 1, 100);
            rig.press(L"SoftKey4");  // Next: the factor's editor
            ASSERT_EQ(rig.shownScreen(), Ui::responseAdjustFactorScreen);
        } else {
            openProcedure(rig, ScreenKey::SetSensitivityCal);
            rig.press(L"SoftKey2");  // Edit
        }
        for (const wchar_t* key : c.keys)
            rig.press(key);
        EXPECT_EQ(shown(rig, ScreenKey::AdjustedFactorValue), c.shown);
        rig.head().clearCalls();
        if (c.response) {
            rig.pressAll({L"SoftKey4", L"SoftKey4"});  // Next, Next: the factor is tried
        } else {
            rig.pressAll({L"Enter", L"SoftKey4"});  // the editor closed, Save
        }
        EXPECT_TRUE(rig.awaitHeadCommand(c.sent.substr(0, 3)));
        EXPECT_EQ(rig.headCommandCount(c.sent), 1u) << "the head is sent the factor shown";
    }
}

// The factor editor closed with Cancel leaves "New factor:" at the factor shown before Edit, and
// Save stores that; Enter keeps the edit, and the next Edit starts from what is shown.
TEST(CalibrationFactorEditor, CancelRestoresTheFactorShownBeforeEdit) {
    const struct {
        const char* name;
        std::vector<const wchar_t*> keys;  // from the factor screen; SoftKey2 is Edit
        std::wstring shown;
        std::string sent;
        double kept;
    } cases[] = {
        {"cancelled", {L"SoftKey2", L"Up", L"SoftKey1"}, L"1.0008", "$CQ 1 10008\n", 1.0008},
        {"kept, then a change cancelled",
         {L"SoftKey2", L"Up", L"Enter", L"SoftKey2", L"Down", L"SoftKey1"}, L"2.0000",
         "$CQ 1 20000\n", 2.0},
        {"the next Edit starts from the factor shown",
         {L"SoftKey2", L"Down", L"SoftKey1", L"SoftKey2", L"Right", L"Up", L"Enter"}, L"1.1008",
         "$CQ 1 11008\n", 1.1008},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRig rig(withHead(thermopileWith(1.0008, 0.0001)));
        openProcedure(rig, ScreenKey::SetSensitivityCal);
        for (const wchar_t* key : c.keys)
            rig.press(key);
        EXPECT_EQ(shown(rig, ScreenKey::AdjustedFactorValue), c.shown);
        rig.head().clearCalls();
        rig.press(L"SoftKey4");  // Save
        EXPECT_TRUE(rig.awaitHeadCommand("$HC C"));
        EXPECT_EQ(rig.headCommandCount(c.sent), 1u);
        EXPECT_TRUE(rig.runUntil([&] { return rig.head().profile().calibration->overall == c.kept; }))
            << "the head holds " << rig.head().profile().calibration->overall;
    }
}

TEST(CalibrateResponseRequest, AHeadWithoutAResponseFactorGetsNoScreenAndNoRq) {
    HeadProfile head = HeadProfile::thermopile();
    head.responseFactor.reset();
    ScreenRig rig(withHead(head));
    rig.requestScreen(Ui::mainMenuScreen);
    rig.head().clearCalls();
    rig.requestScreen(Ui::responseGetReadingScreen);
    EXPECT_EQ(rig.shownScreen(), Ui::mainMenuScreen);
    rig.requestScreen(Ui::calibrationOptionsScreen);
    rig.select(rig.commandIndex(ScreenKey::SetResponseCal));
    rig.select(rig.commandIndex(ScreenKey::ChooseFactorCommand));
    EXPECT_EQ(rig.shownScreen(), Ui::calibrationOptionsScreen);
    rig.requestScreen(Ui::mainMenuScreen);
    EXPECT_EQ(writes(rig, "$RQ"), 0u);
    EXPECT_EQ(rig.headCommandCount("$HC"), 0u);
}

TEST(CalibrateResponseRequest, TheScreenRequestOpensTheFirstStep) {
    ScreenRig rig;
    rig.requestScreen(Ui::responseGetReadingScreen);
    EXPECT_EQ(rig.shownScreen(), Ui::responseGetReadingScreen);
    EXPECT_EQ(rig.ui().currentScreenGroup(), UiManager::measurement);
}

}  // namespace

// The calibration options with the keys: the highlight starts on the procedure Continue would open,
// Up and Down move it, and Continue (F10) opens the procedure highlighted, on every head.
TEST(CalibrationOptions, ContinueOpensTheHighlightedProcedure) {
    const std::wstring response = L"<response>";
    const struct {
        const char* name;
        HeadProfile head;
        std::vector<const wchar_t*> keys;
        std::wstring opened;  // the factor screen's label, or the response procedure
    } cases[] = {
        {"thermopile as shown", HeadProfile::thermopile(), {}, response},
        {"thermopile, sensitivity", HeadProfile::thermopile(), {L"Down"}, L"Cal. Factor:"},
        {"thermopile, power with laser", HeadProfile::thermopile(), {L"Down", L"Down"}, L"Laser Factor:"},
        {"thermopile, energy", HeadProfile::thermopile(), {L"Up"}, L"Energy Factor:"},
        {"thermopile, response", HeadProfile::thermopile(), {L"Up", L"Down"}, response},
        {"photodiode, its one procedure", HeadProfile::photodiode(), {}, L"Cal. Factor:"},
        {"photodiode, a move stays on it", HeadProfile::photodiode(), {L"Down"}, L"Cal. Factor:"},
        {"pyroelectric, overall", HeadProfile::pyroelectricPower(), {L"Down"}, L"Overall Factor:"},
        {"pyroelectric, energy with laser", HeadProfile::pyroelectricPower(), {}, L"Laser Factor:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRig rig(withHead(c.head));
        rig.requestScreen(Ui::calibrationOptionsScreen);
        for (const wchar_t* key : c.keys)
            rig.press(key);
        rig.press(L"SoftKey4");  // Continue
        if (c.opened == response) {
            EXPECT_EQ(rig.shownScreen(), Ui::responseGetReadingScreen);
        } else {
            EXPECT_EQ(rig.shownScreen(), Ui::calibrationFactorScreen);
            EXPECT_EQ(rig.lastScreen().text(ScreenKey::CalFactorText), c.opened);
        }
    }
}
