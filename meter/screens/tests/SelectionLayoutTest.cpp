// What a screen shows as the user moves through it: the sensor settings' help follows the
// selected row, and every page of the log settings' soft keys offers a command.

#include <gtest/gtest.h>

#include <string>

#include "meter/screens/ScreenKeys.h"
#include "meter/screens/tests/ScreenPixels.h"
#include "meter/screens/tests/ScreenRig.h"

namespace {

using screentest::fixedBoard;
using screentest::ScreenRig;

using screentest::ink;

// The help lines under the sensor settings' table, down to the soft keys' rule.
constexpr RECT helpArea{6, 166, 314, 219};

TEST(SensorSettingsHelp, FollowsTheSelectedRow) {
    ScreenRig rig(fixedBoard());
    rig.requestScreen(Ui::sensorSettingsScreen);
    const auto mode = screentest::ScreenPicture().cut(helpArea);
    rig.press(L"Down");
    const auto range = screentest::ScreenPicture().cut(helpArea);
    rig.press(L"Down");
    const auto wavelength = screentest::ScreenPicture().cut(helpArea);
    rig.pressAll({L"Up", L"Up"});

    EXPECT_GT(screentest::ScreenPicture().count(helpArea, ink), 0)
        << "no help under the measuring mode";
    EXPECT_NE(mode, range) << "the range shows the measuring mode's help";
    EXPECT_NE(range, wavelength) << "the wavelength shows the range's help";
    EXPECT_NE(mode, wavelength) << "the wavelength shows the measuring mode's help";
    EXPECT_EQ(screentest::ScreenPicture().cut(helpArea), mode)
        << "back on the measuring mode, its help is gone";
}

// The help's last line stands clear of the soft keys' rule, whichever row's help is shown: the
// longest helps take three lines.
TEST(SensorSettingsHelp, KeepsClearOfTheSoftKeys) {
    ScreenRig rig(fixedBoard());
    rig.requestScreen(Ui::sensorSettingsScreen);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        const screentest::ScreenPicture screen;
        LONG lastInk = helpArea.top;
        for (LONG y = helpArea.top; y < helpArea.bottom; ++y) {
            if (screen.count(RECT{helpArea.left, y, helpArea.right, y + 1}, ink) > 0) lastInk = y;
        }
        EXPECT_GE(helpArea.bottom - 1 - lastInk, 6) << "the help ends at y " << lastInk;
        rig.press(L"Down");
    }
}

// The captions of the two soft keys between the page arrows.
constexpr RECT middleKeys{80, 222, 240, 239};

class LogSettingsKeys : public testing::TestWithParam<int> {};

TEST_P(LogSettingsKeys, EveryPageOffersACommand) {
    ScreenRig rig(fixedBoard());
    rig.requestScreen(Ui::logSettingsScreen);
    rig.select(rig.commandIndex(ScreenKey::StopModeCommands, static_cast<std::size_t>(GetParam())));
    // Three pages: the first three commands, then two between the arrows on each further page.
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        EXPECT_GT(screentest::ScreenPicture().count(middleKeys, ink), 0)
            << "only the page arrows show";
        rig.press(L"SoftKey4");
    }
}

std::string stopModeName(const testing::TestParamInfo<int>& info) {
    const char* names[] = {"Manual", "AfterTime", "AfterReadings"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(StopModes, LogSettingsKeys, testing::Values(0, 1, 2), stopModeName);

}  // namespace
