// The display settings' "Show settings" as the measurement screens follow it: with "Yes" the
// head's measuring mode, range and wavelength stand beside the reading, with "No" they do not.

#include <gtest/gtest.h>

#include <string>

#include "meter/screens/tests/MeasurementRigSteps.h"
#include "meter/screens/tests/ScreenPixels.h"

namespace {

using screentest::RigOptions;
using screentest::ScreenRig;

using screentest::ink;

// Left of the reading, under the sensor's name: a reading of four digits in the large font the
// screen takes without its settings ("1.500W" on the 3 W range) begins at x 97.
constexpr RECT settingsArea{4, 20, 90, 66};

// The measurement screen of parameter 11's kind, after some readings, with parameter 14 so.
int settingsInk(int measurementScreen, bool show) {
    RigOptions options;
    options.before = [=](board::BoardState& board, sim::head::SimulatedHead&) {
        board.setBattery(3900, 5000, false);
        ParameterStore::setInt(ParameterId::measurementScreen, measurementScreen, true);
        ParameterStore::setInt(ParameterId::showSettings, show ? 0 : 1, true);
    };
    ScreenRig rig(options);
    rig.requestScreen(Ui::defaultScreen);
    screentest::stream(rig, 10);
    return screentest::ScreenPicture().count(settingsArea, ink);
}

class ShowSettings : public testing::TestWithParam<int> {};

TEST_P(ShowSettings, ShowsTheHeadSettingsOnlyWhenAsked) {
    EXPECT_GT(settingsInk(GetParam(), true), 0) << "\"Yes\" shows no settings";
    EXPECT_EQ(settingsInk(GetParam(), false), 0) << "\"No\" shows settings";
}

std::string screenName(const testing::TestParamInfo<int>& info) {
    return info.param == 0 ? "BarChart" : info.param == 2 ? "LineGraph" : "PassFail";
}

INSTANTIATE_TEST_SUITE_P(MeasurementScreens, ShowSettings, testing::Values(0, 2, 4), screenName);

}  // namespace
