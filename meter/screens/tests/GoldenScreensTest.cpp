// One picture per view of the system, settings and calibration screens, in a fixed state: English,
// the manual clock's date, the simulated thermopile, a fresh EEPROM and a fixed battery. The
// pictures are compared with the golden ones (VELTRIX_UPDATE_GOLDEN=1 draws them anew; look at
// every picture you change).

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "meter/screens/ScreenKeys.h"
#include "meter/screens/tests/ScreenRig.h"
#include "testsupport/GoldenScreen.h"

namespace {

using screentest::RigOptions;
using screentest::ScreenRig;

std::filesystem::path golden(const std::string& name) {
    return std::filesystem::path(VELTRIX_SCREEN_GOLDEN_DIR) / (name + ".png");
}

RigOptions fixedState() {
    RigOptions options;
    options.before = [](board::BoardState& board, sim::head::SimulatedHead&) {
        board.setBattery(3900, 5000, false);
        board.setHardwareVersion(3);
    };
    return options;
}

// The rig after the power manager's first evaluation, so that the battery symbol shows.
void settleBattery(ScreenRig& rig) { rig.advance(2100); }

struct View {
    const char* name;
    std::function<void(ScreenRig&)> show;
    std::function<RigOptions()> options = fixedState;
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
         rig.ui().initializationMessage(L"Upgrading device firmware.");
     }},
    {"WrongHW", [](ScreenRig&) {},
     [] {
         RigOptions options = fixedState();
         options.hardwareType = 0;
         return options;
     }},
    {"PcControl", [](ScreenRig& rig) { rig.ui().goToPcControlScreen(); }},
    {"CalibrationDue", [](ScreenRig& rig) { rig.requestScreen(Ui::calibrationDueScreen); },
     [] {
         RigOptions options = fixedState();
         options.head.instrumentCalibrationDates = "05-03-2012 04-03-2013";
         options.head.calibrationDates = "05-03-2012 04-03-2013";
         return options;
     }},
    {"MainMenu", [](ScreenRig& rig) { rig.requestScreen(Ui::mainMenuScreen); }},
    {"InstrumentSettings", [](ScreenRig& rig) { rig.requestScreen(Ui::instrumentSettingsScreen); }},
    {"DisplaySettings", [](ScreenRig& rig) { rig.requestScreen(Ui::displaySettingsScreen); }},
    {"SensorSettings", [](ScreenRig& rig) { rig.requestScreen(Ui::sensorSettingsScreen); }},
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
};

INSTANTIATE_TEST_SUITE_P(Views, GoldenScreens, testing::ValuesIn(views),
                         [](const testing::TestParamInfo<View>& info) { return std::string(info.param.name); });

// The overlays the settings screens open, over their screen.
TEST(GoldenOverlays, SettingsPopUps) {
    ScreenRig rig(fixedState());
    settleBattery(rig);
    rig.requestScreen(Ui::instrumentSettingsScreen);
    rig.pressAll({L"Down", L"Down", L"Enter"});  // the date and time
    EXPECT_TRUE(testsupport::screenMatchesGolden(golden("EditDateTime")));
    rig.press(L"SoftKey1");  // Cancel
    rig.pressAll({L"Down", L"Enter"});  // the measuring mode
    EXPECT_TRUE(testsupport::screenMatchesGolden(golden("ChooseMeasureMode")));
}

}  // namespace
