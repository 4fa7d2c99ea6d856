// One picture per view of the system, settings and calibration screens, in a fixed state: English,
// the manual clock's date, the simulated thermopile, a fresh EEPROM and a fixed battery. The
// pictures are compared with the golden ones (VELTRIX_UPDATE_GOLDEN=1 draws them anew; look at
// every picture you change).

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"
#include "meter/screens/ScreenKeys.h"
#include "meter/screens/tests/GoldenViews.h"
#include "meter/screens/tests/ScreenRig.h"
#include "testsupport/GoldenScreen.h"

namespace {

using screentest::RigOptions;
using screentest::ScreenRig;
using screentest::awaitFixedRange;
using screentest::fixedBoard;

std::filesystem::path golden(const std::string& name) {
    return std::filesystem::path(VELTRIX_SCREEN_GOLDEN_DIR) / (name + ".png");
}

// The rig after the power manager's first evaluation, so that the battery symbol shows.
void settleBattery(ScreenRig& rig) { rig.advance(2100); }

// The head's next blocks of readings, each read by the meter, with `stepMs` on the clock after each.
void stream(ScreenRig& rig, int blocks, std::uint64_t stepMs) {
    ASSERT_TRUE(rig.runUntil([&] { return rig.head().streaming(); }));
    for (int i = 0; i < blocks; ++i) {
        ASSERT_TRUE(rig.streamBlock());
        rig.advance(stepMs);
    }
}

// Readings until the screen shows a text under `key`.
void streamUntilShown(ScreenRig& rig, const std::wstring& key) {
    const auto shown = [&] {
        const Ui::ScreenParam* p = rig.latest(key);
        const auto* text = p ? p->value.get<Ui::UiString>() : nullptr;
        return text != nullptr && !text->text().empty();
    };
    for (int i = 0; i < 40 && !shown(); ++i) stream(rig, 1, 70);
    ASSERT_TRUE(shown());
}

// The thermopile's calibrate-factor screen, with its reading and the reading with the new factor.
void openCalibrationFactor(ScreenRig& rig) {
    rig.requestScreen(Ui::calibrationOptionsScreen);
    rig.select(rig.commandIndex(ScreenKey::SetSensitivityCal));
    rig.select(rig.commandIndex(ScreenKey::ChooseFactorCommand));
    awaitFixedRange(rig);
    streamUntilShown(rig, ScreenKey::AdjustedReading);
    streamUntilShown(rig, ScreenKey::NumericReading);
}

RigOptions readingOnePointFive() {
    RigOptions options = fixedBoard();
    options.head.values = sim::head::ValueSequence::constant(1.5);
    return options;
}

// The same readings with a reference of 1 W in force in the power mode, which the measurement
// screens show as a bare ratio.
RigOptions readingOnePointFiveWithReference() {
    RigOptions options = readingOnePointFive();
    options.before = [](board::BoardState&, sim::head::SimulatedHead&) {
        ParameterStore::setDouble(ParameterId::functionReference, 1.0, true);
        ParameterStore::setInt(ParameterId::functionsMeasuringMode, 2, true);
    };
    return options;
}

// The response procedure shown up to `screen` (21 to 25) with readings of 1.5 W.
void responseStep(ScreenRig& rig, int screen) {
    rig.requestScreen(Ui::responseGetReadingScreen);
    awaitFixedRange(rig);
    const auto next = [&] { rig.select(rig.commandIndex(ScreenKey::ResponseCalNextCommand)); };
    if (screen == Ui::responseGetReadingScreen) {
        stream(rig, 2, 70);
        return;
    }
    next();
    for (int i = 0; i < 40 && rig.shownScreen() != Ui::responseGetZeroScreen; ++i) stream(rig, 1, 100);
    for (int shown = Ui::responseGetZeroScreen; shown < screen; ++shown) next();
    if (screen == Ui::responseLineGraphScreen) {
        // Twenty seconds of readings on the clock: the graph stops, its trace complete.
        const auto graphing = [&] {
            const Ui::ScreenParam* p = rig.latest(ScreenKey::IsGraphing);
            return p == nullptr || *p->value.get<bool>();
        };
        for (int i = 0; i < 40 && graphing(); ++i) stream(rig, 1, 1000);
        ASSERT_FALSE(graphing());
    }
}

// Finish on the last step, until the meter sent the head `takenUp` (its settings read again, or
// the head taken up after its power cycle), that was handled, and readings show again.
void finishResponse(ScreenRig& rig, const char* takenUp) {
    rig.head().clearCalls();
    rig.select(rig.commandIndex(ScreenKey::ResponseCalNextCommand));
    ASSERT_TRUE(rig.awaitHeadCommand(takenUp));
    ASSERT_TRUE(rig.awaitHeadThread());
    stream(rig, 2, 70);
    streamUntilShown(rig, ScreenKey::NumericReading);
}

struct View {
    const char* name;
    std::function<void(ScreenRig&)> show;
    std::function<RigOptions()> options = fixedBoard;
};

class GoldenScreens : public testing::TestWithParam<View> {};

TEST_P(GoldenScreens, LookAsTheyDid) {
    const View& view = GetParam();
    ScreenRig rig(view.options());
    settleBattery(rig);
    view.show(rig);
    rig.settle();
    EXPECT_TRUE(testsupport::screenMatchesGolden(golden(view.name)));
}

const View views[] = {
    {"Initializing",
     [](ScreenRig& rig) {
         rig.ui().goToScreenGroup(UiManager::startup);
         rig.ui().initializationMessage(StringManager::loadString(10107));  // as the head link sends it
     }},
    // The head's firmware could not be upgraded: both lines of the reason.
    {"InitializingFirmwareError",
     [](ScreenRig& rig) {
         rig.ui().goToScreenGroup(UiManager::startup);
         rig.ui().initializationMessage(StringManager::loadString(10039));
     }},
    {"WrongHW", [](ScreenRig&) {},
     [] {
         RigOptions options = fixedBoard();
         options.hardwareType = 0;
         return options;
     }},
    {"PcControl", [](ScreenRig& rig) { rig.ui().goToPcControlScreen(); }},
    {"CalibrationDue", [](ScreenRig& rig) { rig.requestScreen(Ui::calibrationDueScreen); },
     [] {
         RigOptions options = fixedBoard();
         options.head.instrumentCalibrationDates = "05-03-2012 04-03-2013";
         options.head.calibrationDates = "05-03-2012 04-03-2013";
         return options;
     }},
    {"MainMenu", [](ScreenRig& rig) { rig.requestScreen(Ui::mainMenuScreen); }},
    {"InstrumentSettings", [](ScreenRig& rig) { rig.requestScreen(Ui::instrumentSettingsScreen); }},
    // No sensor, no sensor rows: none left with an empty value.
    {"InstrumentSettingsWithoutSensor", [](ScreenRig& rig) { rig.requestScreen(Ui::instrumentSettingsScreen); },
     [] {
         RigOptions options = fixedBoard();
         options.head = sim::head::HeadProfile::noSensor();
         return options;
     }},
    {"DisplaySettings", [](ScreenRig& rig) { rig.requestScreen(Ui::displaySettingsScreen); }},
    {"SensorSettings", [](ScreenRig& rig) { rig.requestScreen(Ui::sensorSettingsScreen); }},
    // More settings than the table holds above the help: the rows scroll, the help stays clear.
    {"SensorSettingsScrolled", [](ScreenRig& rig) { rig.requestScreen(Ui::sensorSettingsScreen); },
     [] {
         RigOptions options = fixedBoard();
         options.head = sim::head::HeadProfile::photodiode();
         options.head.mode = 16;
         return options;
     }},
    // The head's 1000 Hz sync frequency, beyond the 5 to 100 Hz the editor offers: shown, marked.
    {"EditPowerSyncFreqBeyondItsRange",
     [](ScreenRig& rig) {
         rig.requestScreen(Ui::sensorSettingsScreen);
         rig.pressAll({L"Up", L"Enter"});  // the last row, the sync frequency
     },
     [] {
         RigOptions options = fixedBoard();
         options.head = sim::head::HeadProfile::photodiode();
         options.head.mode = 16;
         options.head.lowFreqPowerCycle = 1000;
         return options;
     }},
    {"Battery",
     [](ScreenRig& rig) {
         rig.requestScreen(Ui::batteryScreen);
         for (int i = 0; i < 12; ++i) rig.advance(1000);
     }},
    {"InternalScreen", [](ScreenRig& rig) { rig.requestScreen(Ui::internalScreen); }},
    {"LCD", [](ScreenRig& rig) { rig.requestScreen(Ui::lcdScreen); }},
    {"Diagnostic",
     [](ScreenRig& rig) {
         rig.requestScreen(Ui::diagnosticScreen);
         for (int i = 0; i < 5; ++i) {
             rig.advance(200);
             rig.runUntil([&] { return rig.headCommandCount("$AD") >= static_cast<std::size_t>(i + 1); });
         }
         rig.runUntil([&] { return rig.latest(ScreenKey::MuxAvgValue) != nullptr &&
                                   !rig.latest(ScreenKey::MuxAvgValue)->value.get<Ui::UiString>()->text().empty(); });
     }},
    {"CalibrationOptions", [](ScreenRig& rig) { rig.requestScreen(Ui::calibrationOptionsScreen); }},
    {"FunctionSettings",
     [](ScreenRig& rig) {
         rig.requestScreen(Ui::functionSettingsScreen);
         streamUntilShown(rig, ScreenKey::RawReading);
         streamUntilShown(rig, ScreenKey::NumericReading);
     },
     readingOnePointFive},
    {"CalibrationFactor", openCalibrationFactor,
     readingOnePointFive},
    // The calibration measures with the head's own reading, shown with its unit.
    {"CalibrationFactorWithReference", openCalibrationFactor, readingOnePointFiveWithReference},
    // The host switched the head off before Save: the head did not take the factor, the meter
    // cycled its power and took it up again, and readings show again.
    {"CalibrationFactorNotSaved",
     [](ScreenRig& rig) {
         openCalibrationFactor(rig);
         rig.brain().setHeadPower(false);
         ASSERT_TRUE(rig.runUntil([&] { return !rig.head().powered(); }));
         rig.edit(*rig.latest(ScreenKey::AdjustedFactorAfterDot), 500);
         rig.head().clearCalls();
         rig.press(L"SoftKey4");  // Save
         ASSERT_TRUE(rig.awaitHeadCommand("$__EV 1"));
         ASSERT_TRUE(rig.awaitHeadThread());
         streamUntilShown(rig, ScreenKey::NumericReading);
     },
     readingOnePointFive},
    {"ResponseGetReading", [](ScreenRig& rig) { responseStep(rig, Ui::responseGetReadingScreen); },
     readingOnePointFive},
    {"ResponseGetZero", [](ScreenRig& rig) { responseStep(rig, Ui::responseGetZeroScreen); },
     readingOnePointFive},
    {"ResponseAdjustFactor", [](ScreenRig& rig) { responseStep(rig, Ui::responseAdjustFactorScreen); },
     readingOnePointFive},
    {"ResponseDisplayFactor", [](ScreenRig& rig) { responseStep(rig, Ui::responseDisplayFactorScreen); },
     readingOnePointFive},
    {"ResponseLineGraph", [](ScreenRig& rig) { responseStep(rig, Ui::responseLineGraphScreen); },
     readingOnePointFive},
    // Finish pressed: the saved factor in place of the stopped graph. The head answers the save
    // with a changed setting, and the meter reads its settings again and sends the screen anew,
    // the reading with it: the picture is taken once that is over and readings show again.
    {"ResponseFactorSaved",
     [](ScreenRig& rig) {
         responseStep(rig, Ui::responseLineGraphScreen);
         finishResponse(rig, "$SI");
     },
     readingOnePointFive},
    // Finish with the head switched off: the head does not take the factor, the meter cycles its
    // power and takes it up again, and the last step says so with the factor in force.
    {"ResponseFactorNotSaved",
     [](ScreenRig& rig) {
         responseStep(rig, Ui::responseLineGraphScreen);
         rig.brain().setHeadPower(false);
         ASSERT_TRUE(rig.runUntil([&] { return !rig.head().powered(); }));
         finishResponse(rig, "$__EV 1");
     },
     readingOnePointFive},
};

INSTANTIATE_TEST_SUITE_P(Views, GoldenScreens, testing::ValuesIn(views),
                         [](const testing::TestParamInfo<View>& info) { return std::string(info.param.name); });

// The overlays the settings screens open, over their screen.
TEST(GoldenOverlays, SettingsPopUps) {
    ScreenRig rig(fixedBoard());
    settleBattery(rig);
    rig.requestScreen(Ui::instrumentSettingsScreen);
    rig.pressAll({L"Down", L"Down", L"Enter"});  // the date and time
    EXPECT_TRUE(testsupport::screenMatchesGolden(golden("EditDateTime")));
    rig.press(L"SoftKey1");  // Cancel
    rig.pressAll({L"Down", L"Enter"});  // the measuring mode
    EXPECT_TRUE(testsupport::screenMatchesGolden(golden("ChooseMeasureMode")));
}

// The editors the function settings and calibrate-factor screens open.
TEST(GoldenOverlays, FunctionAndFactorEditors) {
    ScreenRig rig(fixedBoard());
    settleBattery(rig);
    rig.requestScreen(Ui::functionSettingsScreen);
    rig.press(L"Enter");  // the offset
    EXPECT_TRUE(testsupport::screenMatchesGolden(golden("EditFixedOffset")));
    rig.press(L"SoftKey4");  // Cancel
    rig.pressAll({L"Down", L"Down", L"Down", L"Enter"});  // the density area
    EXPECT_TRUE(testsupport::screenMatchesGolden(golden("ChooseDensity")));
    rig.pressAll({L"Down", L"Enter"});  // a rectangle
    rig.pressAll({L"Down", L"Enter"});  // its width
    EXPECT_TRUE(testsupport::screenMatchesGolden(golden("EditDensityWidth")));
    rig.press(L"SoftKey4");  // Cancel
    EXPECT_TRUE(testsupport::screenMatchesGolden(golden("FunctionSettingsRectangle")));
}

}  // namespace

std::vector<screentest::GoldenView> screentest::systemGoldenViews() { return goldenViewsOf(views); }
