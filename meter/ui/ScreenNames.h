#pragma once
// The screens by number and name: screen numbers 0 to 44 name views of the script document
// ("Views", or "OverlayViews" for the two overlays 35 and 37). The display translates a number to
// a name when it shows a screen, and a name to a number when a script command asks for a screen.

#include <array>
#include <string>
#include <string_view>

namespace Ui {

enum ScreenNumber : int {
    defaultScreen = 0,
    initializingScreen = 1,
    calibrationDueScreen = 2,
    zeroingScreen = 3,
    batteryScreen = 4,
    barChartScreen = 5,
    needleScreen = 6,
    positionScreen = 7,
    lineGraphScreen = 8,
    stabilityScreen = 9,
    exposureScreen = 10,
    dosageScreen = 11,
    diagnosticScreen = 12,
    lcdScreen = 13,
    internalScreen = 14,
    instrumentSettingsScreen = 15,
    displaySettingsScreen = 16,
    sensorSettingsScreen = 17,
    functionSettingsScreen = 18,
    calibrationOptionsScreen = 19,
    calibrationFactorScreen = 20,
    responseGetReadingScreen = 21,
    responseGetZeroScreen = 22,
    responseAdjustFactorScreen = 23,
    responseDisplayFactorScreen = 24,
    responseLineGraphScreen = 25,
    pcControlScreen = 26,
    logSettingsScreen = 27,
    logLineGraphScreen = 28,
    logBarChartScreen = 29,
    logNeedleScreen = 30,
    logPositionScreen = 31,
    logFilesScreen = 32,
    logFileViewerScreen = 33,
    logStabilityScreen = 34,
    logFinishedScreen = 35,
    numericScreen = 36,
    logDiskOnKeyDisconnectedScreen = 37,
    logNumericScreen = 38,
    passFailScreen = 39,
    logPassFailScreen = 40,
    wrongHwScreen = 41,
    mainMenuScreen = 42,
    pulseChartScreen = 43,
    logPulseChartScreen = 44,
};

constexpr int screenCount = 45;

constexpr std::array<std::wstring_view, screenCount> screenNames{
    L"Default",
    L"Initializing",
    L"CalibrationDue",
    L"Zeroing",
    L"Battery",
    L"BarChart",
    L"Needle",
    L"Position",
    L"LineGraph",
    L"Stability",
    L"Exposure",
    L"Dosage",
    L"Diagnostic",
    L"LCD",
    L"InternalScreen",
    L"InstrumentSettings",
    L"DisplaySettings",
    L"SensorSettings",
    L"FunctionSettings",
    L"CalibrationOptions",
    L"CalibrationFactor",
    L"ResponseGetReading",
    L"ResponseGetZero",
    L"ResponseAdjustFactor",
    L"ResponseDisplayFactor",
    L"ResponseLineGraph",
    L"PcControl",
    L"LogSettings",
    L"LogLineGraph",
    L"LogBarChart",
    L"LogNeedle",
    L"LogPosition",
    L"LogFiles",
    L"LogFileViewer",
    L"LogStability",
    L"LogFinished",
    L"Numeric",
    L"LogDiskOnKeyDisconnected",
    L"LogNumeric",
    L"PassFail",
    L"LogPassFail",
    L"WrongHW",
    L"MainMenu",
    L"PulseChart",
    L"LogPulseChart",
};

inline bool isScreenNumber(int number) {
    return number >= 0 && number < screenCount;
}

// The name of a screen number (0 to 44).
std::wstring screenName(int number);
// The number of an exactly equal name; any other name prints "Unknown screen: %s" and gives 0.
int screenNumber(const std::wstring& name);

}  // namespace Ui
