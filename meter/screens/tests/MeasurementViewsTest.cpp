// The shipped script document's measurement and log views load and lay out without a script
// error, with the parameters their screens send. VELTRIX_VIEW_PNG_DIR=DIR saves each screen as
// DIR/<view>.png for a look at it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "meter/core/CTimeStamp.h"
#include "meter/ui/ScreenNames.h"
#include "meter/ui/module/tests/DisplayFixture.h"

namespace {

using Ui::ScreenParam;
using Ui::ScreenParamValue;

// Reads the document from the source tree, so the cases run against the same gui.json that sits
// among the meter's resources and not against a cut-down copy. A file that cannot be opened gives
// an empty string here, with no error of its own.
std::string shippedDocument() {
    std::ifstream file(std::string(VELTRIX_SOURCE_DIR) + "/meter/resources/gui.json");
    std::stringstream text;
    // Inserting the stream buffer copies the file whole, with its spaces and line breaks, which
    // reading word by word with >> would drop.
    text << file.rdbuf();
    return text.str();
}

// What every measurement screen sends, for a thermopile at 1.234 W on its 3 W range.
std::vector<ScreenParam> commonParameters() {
    // The values describe one state and should change together: the text "1.234" and the number
    // 1.234 agree, and the number lies between ScaleMin 0 and ScaleMax 3, whose texts are "0" and
    // "3". Each case starts from this list, so a key added here reaches all the screens in the
    // suite.
    return {
        ScreenParamValue::fromString(L"SensorInfo", Ui::UiString(L"TH 123456  Power  Auto  1064 nm")),
        ScreenParamValue::fromBool(L"HasOffset", true),
        ScreenParamValue::fromString(L"OffsetValue", Ui::UiString(L"0.012W")),
        ScreenParamValue::fromString(L"OffsetLabel", Ui::UiString(L"Offset:")),
        ScreenParamValue::fromBool(L"HasdBOffset", false),
        ScreenParamValue::fromString(L"FixedOffsetValue", Ui::UiString(L"0.000W")),
        ScreenParamValue::fromString(L"ScaleFactorValue", Ui::UiString(L"1.000E+00")),
        ScreenParamValue::fromString(L"ReferenceValue", Ui::UiString(L"Disabled")),
        ScreenParamValue::fromString(L"DensityValue", Ui::UiString(L"Disabled")),
        ScreenParamValue::fromBool(L"IsFunctionMenuVisible", false),
        ScreenParamValue::fromPowerStatus(L"PowerStatus", batteryLevel4),
        ScreenParamValue::fromBool(L"ShowSettings", true),
        ScreenParamValue::fromString(L"Frequency", Ui::UiString(L"")),
        ScreenParamValue::fromBool(L"EnergyReady", false),
        ScreenParamValue::fromString(L"NumericReading", Ui::UiString(L"1.234")),
        ScreenParamValue::fromString(L"ReadingUnits", Ui::UiString(L"W")),
        ScreenParamValue::fromString(L"UnitsPlaceHolder", Ui::UiString(L"mW")),
        ScreenParamValue::fromString(L"ReadingStatus", Ui::UiString(L"")),
        ScreenParamValue::fromString(L"ReadingPlaceHolder", Ui::UiString(L"-8.888")),
        ScreenParamValue::fromDouble(L"NumericReadingLevel", 2),
        ScreenParamValue::fromDouble(L"GraphicReading", 1.234),
        ScreenParamValue::fromDouble(L"GraphicReadingLevel", 2),
        ScreenParamValue::fromDouble(L"ScaleMin", 0),
        ScreenParamValue::fromDouble(L"ScaleMax", 3),
        ScreenParamValue::fromString(L"ScaleMinText", Ui::UiString(L"0")),
        ScreenParamValue::fromString(L"ScaleMaxText", Ui::UiString(L"3")),
        ScreenParamValue::fromCommand(L"ZoomCommand", Ui::Command(L"Zoom", 0)),
        ScreenParamValue::fromCommand(L"OffsetCommand", Ui::Command(L"Offset", true, 1)),
        ScreenParamValue::fromOptionalCommand(L"dBOffsetCommand", boost::none),
        ScreenParamValue::fromString(L"NumericReadingAndUnitsPlaceholder", Ui::UiString(L"-8.888mW")),
        ScreenParamValue::fromString(L"OffsetPlaceholder", Ui::UiString(L"-8.888mW")),
    };
}

// Serves two kinds of graph that differ in one key: the line graphs pass DurationCommand with "20
// Sec", the pulse charts BinCountCommand with "50". The minimum and maximum, 1.201W and 1.266W,
// enclose the common reading of 1.234 W.
std::vector<ScreenParam> graphParameters(const wchar_t* spanKey, const wchar_t* span) {
    return {
        ScreenParamValue::fromCommand(L"ResetCommand", Ui::Command(L"Reset", 4)),
        ScreenParamValue::fromCommand(L"ZoomRateCommand", Ui::Command(L"100%", 5)),
        ScreenParamValue::fromCommand(spanKey, Ui::Command(span, 6)),
        ScreenParamValue::fromString(L"MinText", Ui::UiString(L"1.201W")),
        ScreenParamValue::fromString(L"MaxText", Ui::UiString(L"1.266W")),
    };
}

// The statistics go in as finished text, so the test computes nothing for the view. They fit the
// common reading: the average is 1.234W, between 1.201W and 1.266W.
std::vector<ScreenParam> numericParameters() {
    return {
        ScreenParamValue::fromCommand(L"ResetCommand", Ui::Command(L"Reset", 4)),
        ScreenParamValue::fromString(L"ReadingsWithUnitsPlaceholder", Ui::UiString(L"-8.888mW")),
        ScreenParamValue::fromBool(L"ShowTotal", true),
        ScreenParamValue::fromString(L"MaxValue", Ui::UiString(L"1.266W")),
        ScreenParamValue::fromString(L"MinValue", Ui::UiString(L"1.201W")),
        ScreenParamValue::fromString(L"ReadingAverageValue", Ui::UiString(L"1.234W")),
        ScreenParamValue::fromString(L"StdValue", Ui::UiString(L"0.012W")),
        ScreenParamValue::fromString(L"OverrangeValue", Ui::UiString(L"0")),
        ScreenParamValue::fromString(L"TotalValue", Ui::UiString(L"1.234k")),
    };
}

// Turns a screen's own list into the one for its logging counterpart. The list is taken by value,
// so the additions go to a separate copy and a list the caller keeps is untouched. An empty list
// is allowed and gives the five log values alone.
std::vector<ScreenParam> logParameters(std::vector<ScreenParam> parameters) {
    // Command number 7 keeps clear of 0 and 1 from commonParameters and of 4 to 6 from
    // graphParameters, so no number occurs twice when the lists are joined.
    parameters.push_back(ScreenParamValue::fromCommand(L"StartStopCommand", Ui::Command(L"Stop", 7)));
    parameters.push_back(ScreenParamValue::fromString(L"AbortExitCaption", Ui::UiString(L"Abort")));
    parameters.push_back(ScreenParamValue::fromString(L"StopMode", Ui::UiString(L"After 00:01:00")));
    parameters.push_back(ScreenParamValue::fromString(L"ElapsedTime", Ui::UiString(L"000:00:12")));
    parameters.push_back(ScreenParamValue::fromString(L"Readings", Ui::UiString(L"120")));
    return parameters;
}

// The state text holds a line break, so the layout is tried with a text of more than one line. The
// command carries the caption Start, which matches a text that asks for Start to be pressed.
std::vector<ScreenParam> zeroingParameters() {
    return {
        ScreenParamValue::fromString(L"ZeroingTitle", Ui::UiString(L"Zeroing Instrument")),
        ScreenParamValue::fromString(L"ZeroingState",
                                     Ui::UiString(L"Press Start to begin zeroing.\nZeroing takes about 30 seconds.")),
        ScreenParamValue::fromCommand(L"StartAbortCommand", Ui::Command(L"Start", 0)),
    };
}

std::vector<ScreenParam> logSettingsParameters() {
    // These values all describe the stop mode "After Time Out" and must stay in step. Index 1
    // picks it from StopModeCommands, counting from 0, StopModeValue repeats its caption, and of
    // the mode flags only IsDurationModeVisible is true. The duration is given twice as well:
    // "000:01:00" as text, and 0 hours, 1 minute and 0 seconds as numbers. To try another mode,
    // change all of them together.
    return {
        ScreenParamValue::fromList(L"StopModeCommands", {Ui::Command(L"Manual", 0), Ui::Command(L"After Time Out", 1),
                                                         Ui::Command(L"After Measurements", 2)}),
        ScreenParamValue::fromString(L"LogFileName", Ui::UiString(L"File name: 123456_01.txt")),
        ScreenParamValue::fromString(L"DiskFreeSpace", Ui::UiString(L"Free space: 3.34MB")),
        ScreenParamValue::fromString(L"DurationValue", Ui::UiString(L"000:01:00")),
        ScreenParamValue::fromDouble(L"DurationCurrentHour", 0),
        ScreenParamValue::fromDouble(L"DurationCurrentMinute", 1),
        ScreenParamValue::fromDouble(L"DurationCurrentSecond", 0),
        ScreenParamValue::fromString(L"IntervalValue", Ui::UiString(L"00:00:01")),
        ScreenParamValue::fromString(L"StoreAllReadingsValue", Ui::UiString(L"Every Reading")),
        ScreenParamValue::fromString(L"NumberOfReadingsValue", Ui::UiString(L"10000")),
        ScreenParamValue::fromString(L"StorageRateValue", Ui::UiString(L"Sample")),
        ScreenParamValue::fromString(L"StopModeValue", Ui::UiString(L"After Time Out")),
        ScreenParamValue::fromDouble(L"StopModeSelectedIndex", 1),
        ScreenParamValue::fromBool(L"IsStorageRateEnabled", true),
        ScreenParamValue::fromBool(L"IsManualMode", false),
        ScreenParamValue::fromCommand(L"StartStopCommand", Ui::Command(L"Start", 5)),
        ScreenParamValue::fromBool(L"IsDurationModeVisible", true),
        ScreenParamValue::fromBool(L"IsMeasurementModeVisible", false),
    };
}

std::vector<ScreenParam> logFilesParameters() {
    // FilesFoundValue "2" is the count of the entries in Files, and HasFiles is true because there
    // are some. Keys such as MaxValue, MinValue and StdValue also occur in numericParameters with
    // another number format, so the two lists are kept for separate screens and not joined.
    return {
        ScreenParamValue::fromStringList(L"Files", {Ui::UiString(L"123456_01.txt"), Ui::UiString(L"123456_02.txt")}),
        ScreenParamValue::fromString(L"NumOfReadingsValue", Ui::UiString(L"Logged 120 Readings")),
        ScreenParamValue::fromString(L"DurationValue", Ui::UiString(L"00:02:00")),
        ScreenParamValue::fromString(L"MaxValue", Ui::UiString(L"1.266E+00")),
        ScreenParamValue::fromString(L"MinValue", Ui::UiString(L"1.201E+00")),
        ScreenParamValue::fromString(L"AvgValue", Ui::UiString(L"1.234E+00")),
        ScreenParamValue::fromString(L"StdValue", Ui::UiString(L"1.200E-02")),
        ScreenParamValue::fromString(L"OverValue", Ui::UiString(L"0 Overrange")),
        ScreenParamValue::fromString(L"StartValue", Ui::UiString(L"14/12/2026 22:30:00")),
        ScreenParamValue::fromString(L"FilesFoundValue", Ui::UiString(L"2")),
        ScreenParamValue::fromDouble(L"SelectedFileIndex", 0),
        ScreenParamValue::fromCommand(L"OpenFile", Ui::Command(L"", 0)),
        ScreenParamValue::fromBool(L"HasFiles", true),
    };
}

// Builds one page of a log as two texts, one for each column. Both have a heading and ten rows,
// each ended by a line break, so row n of the times belongs to row n of the values.
std::vector<ScreenParam> viewerParameters() {
    std::wstring times = L"Timestamp\n";
    std::wstring values = L"Power\n";
    // The index supplies the last digit of both the seconds and the reading: i = 3 gives
    // "22:30:03.000" and "1.233e+00". The bound must not go above 10, since i = 10 would give
    // "22:30:010.000". Ten rows also match the index text "Readings: 1 to 10" below.
    for (int i = 0; i < 10; ++i) {
        times += L"22:30:0" + std::to_wstring(i) + L".000\n";
        values += L"1.23" + std::to_wstring(i) + L"e+00\n";
    }
    return {
        ScreenParamValue::fromCommand(L"NextPageCommand", Ui::Command(L"Page Down", 0)),
        ScreenParamValue::fromCommand(L"PrevPageCommand", Ui::Command(L"Page Up", 1)),
        ScreenParamValue::fromString(L"Total", Ui::UiString(L"Total: 120")),
        ScreenParamValue::fromString(L"Index", Ui::UiString(L"Readings: 1 to 10")),
        ScreenParamValue::fromString(L"TimeStamp", Ui::UiString(times)),
        ScreenParamValue::fromString(L"Measuring", Ui::UiString(values)),
        ScreenParamValue::fromBool(L"IsNextPageEnabled", true),
    };
}

// Values for the log-finished overlay. The overlay message in the test carries only the overlay's
// number, so these values travel in the parameter list of the screen beneath it.
std::vector<ScreenParam> logResultParameters() {
    return {
        ScreenParamValue::fromBool(L"DiskFullError", false),
        ScreenParamValue::fromString(L"LoggedToFile", Ui::UiString(L"Logged readings to:\n\\Removable Disk\\Log Files\\123456_01.txt")),
        ScreenParamValue::fromString(L"TotalReadings", Ui::UiString(L"Total readings: 120")),
        ScreenParamValue::fromString(L"OverValue", Ui::UiString(L"Number of overrange: 0")),
        ScreenParamValue::fromString(L"LogMinValue", Ui::UiString(L"1.201W")),
        ScreenParamValue::fromString(L"LogMaxValue", Ui::UiString(L"1.266W")),
        ScreenParamValue::fromString(L"LogAverageValue", Ui::UiString(L"1.234W")),
        ScreenParamValue::fromString(L"LogStdValue", Ui::UiString(L"0.012W")),
    };
}

// Both kinds of screen share the scales from -5 to 5 and the reading at (1.2, -0.8), which lies
// inside them. The flag then adds either the stability statistics or the position texts and beam
// size, never both.
std::vector<ScreenParam> trackParameters(bool stability) {
    std::vector<ScreenParam> parameters{
        ScreenParamValue::fromDouble(L"ScaleXMin", -5), ScreenParamValue::fromDouble(L"ScaleXMax", 5),
        ScreenParamValue::fromDouble(L"ScaleYMin", -5), ScreenParamValue::fromDouble(L"ScaleYMax", 5),
        ScreenParamValue::fromString(L"ScaleXMinLabel", Ui::UiString(L"-5")),
        ScreenParamValue::fromString(L"ScaleXMaxLabel", Ui::UiString(L"5")),
        ScreenParamValue::fromString(L"ScaleYMinLabel", Ui::UiString(L"-5")),
        ScreenParamValue::fromString(L"ScaleYMaxLabel", Ui::UiString(L"5")),
        ScreenParamValue::fromDouble(L"ReadingX", 1.2), ScreenParamValue::fromDouble(L"ReadingY", -0.8),
    };
    if (stability) {
        const std::pair<const wchar_t*, const wchar_t*> texts[] = {
            {L"PointsValue", L"12"}, {L"TimeValue", L"00:00:11"}, {L"PeriodCaption", L"1 Sec"},
            {L"XValue", L"+1.20mm"}, {L"YValue", L"\u22120.80mm"}, {L"XMinValue", L"+0.95"},
            {L"YMinValue", L"\u22121.02"}, {L"XMaxValue", L"+1.31"}, {L"YMaxValue", L"\u22120.61"},
            {L"XAverageValue", L"+1.12"}, {L"YAverageValue", L"\u22120.80"}, {L"XStdDevValue", L"+0.10"},
            {L"YStdDevValue", L"+0.12"}};
        for (const auto& [key, text] : texts) {
            parameters.push_back(ScreenParamValue::fromString(key, Ui::UiString(text)));
        }
        parameters.push_back(ScreenParamValue::fromCommand(L"ResetCommand", Ui::Command(L"Reset", 4)));
    } else {
        // The numbers and their texts must agree: 2.1 goes with "+2.10mm", and the shared 1.2 and
        // -0.8 go with the two texts below. HasSize is true so that the size is part of the state
        // being tried.
        parameters.push_back(ScreenParamValue::fromDouble(L"ReadingSize", 2.1));
        parameters.push_back(ScreenParamValue::fromBool(L"HasSize", true));
        parameters.push_back(ScreenParamValue::fromString(L"ReadingXText", Ui::UiString(L"+1.20mm")));
        parameters.push_back(ScreenParamValue::fromString(L"ReadingYText", Ui::UiString(L"\u22120.80mm")));
        parameters.push_back(ScreenParamValue::fromString(L"ReadingSizeText", Ui::UiString(L"+2.10mm")));
        // Takes the same command number, 4, as Reset in the other branch. They cannot clash,
        // because a list holds only one of the two.
        parameters.push_back(ScreenParamValue::fromCommand(L"CenterCommand", Ui::Command(L"Center", 4)));
    }
    return parameters;
}

std::vector<ScreenParam> passFailParameters() {
    // The label "OVER" follows from the numbers: the common reading of 1.234 W is above the upper
    // limit of 1.200W. The lower limit's digits, sign 0, then 1, 0 and exponent 0, spell the
    // 1.000W shown for it. NumericReadingLevel is already in commonParameters, so the joined list
    // holds it twice; keep both at the same value, so that it does not matter which one a view
    // takes.
    return {
        ScreenParamValue::fromString(L"LimitFormat", Ui::UiString(L"{Sign}{NumberBeforeDot}.{NumberAfterDot} E{Exponent}")),
        ScreenParamValue::fromDouble(L"PassFailLowerLimitCurrentSign", 0),
        ScreenParamValue::fromDouble(L"PassFailLowerLimitCurrentNumberBeforeDot", 1),
        ScreenParamValue::fromDouble(L"PassFailLowerLimitCurrentNumberAfterDot", 0),
        ScreenParamValue::fromDouble(L"PassFailLowerLimitCurrentExponent", 0),
        ScreenParamValue::fromString(L"PassFailLowerLimitCurrentFormatNumber", Ui::UiString(L"1.000W")),
        ScreenParamValue::fromString(L"LowerLimitValue", Ui::UiString(L"1.000W")),
        ScreenParamValue::fromString(L"UpperLimitValue", Ui::UiString(L"1.200W")),
        ScreenParamValue::fromString(L"UnderOverLabel", Ui::UiString(L"OVER")),
        ScreenParamValue::fromDouble(L"NumericReadingLevel", 2),
    };
}

// Used unchanged for the exposure and the dosage screen. The stop method "10 Sec" goes with the
// elapsed time of 00:00:10.
std::vector<ScreenParam> exposureParameters() {
    return {
        ScreenParamValue::fromBool(L"SupportStopPulsesMethod", true),
        ScreenParamValue::fromString(L"PulsesValue", Ui::UiString(L"110")),
        ScreenParamValue::fromString(L"TimeValue", Ui::UiString(L"00:00:10")),
        ScreenParamValue::fromCommand(L"StartStopCommand", Ui::Command(L"Start", 4)),
        ScreenParamValue::fromCommand(L"ResetCommand", Ui::Command(L"Reset", 5)),
        ScreenParamValue::fromString(L"StopMethodCaption", Ui::UiString(L"10 Sec")),
    };
}

// One row of the suite. The rows fill it by position, so the order of the fields matters: screen,
// extra, overlay. A row that leaves out the overlay gets 0, which means none.
struct ViewCase {
    int screen;
    // Added after the common parameters, so it holds just what this screen needs beyond them.
    std::vector<ScreenParam> extra;
    // An overlay pushed over the screen, or 0.
    int overlay = 0;
    const char* name = nullptr;
};

// The display fixture supplies the running display and its debug text. WithParamInterface adds
// GetParam() to it, which TEST_P needs when the fixture has a base class of its own.
class MeasurementViews : public displaytest::DisplayFixture,
                         public testing::WithParamInterface<ViewCase> {};

// Each case starts the display afresh with the whole document, shows one screen with its joined
// parameters, and then searches the debug text for signs of trouble. No pixels are compared; the
// optional picture is there for a person to judge.
TEST_P(MeasurementViews, LoadsAndLaysOut) {
    start(shippedDocument());
    std::vector<ScreenParam> parameters = commonParameters();
    for (const ScreenParam& extra : GetParam().extra) {
        parameters.push_back(extra);
    }
    setScreen(GetParam().screen, parameters);
    // The overlay has to come after setScreen, since it lies over a screen that is already shown.
    // It is settled before the checks, so that messages from its own loading and layout are in the
    // debug text when it is searched.
    if (GetParam().overlay != 0) {
        send(std::make_unique<ToUiModule::SetOverlayView>(GetParam().overlay), 2);
        settle();
    }
    // Success is the absence of both words. The whole debug text is printed on a failure, because
    // the word alone does not tell which script or view was concerned.
    EXPECT_FALSE(m_debug.contains(L"UiScript")) << m_debug.text();
    EXPECT_FALSE(m_debug.contains(L"FAILED")) << m_debug.text();
    // getenv gives null when the variable is not set, and then nothing is saved. When it is set, a
    // picture that cannot be saved fails the case.
    if (const char* dir = std::getenv("VELTRIX_VIEW_PNG_DIR")) {
        // The overlay's name comes first, because the overlay cases reuse the log bar chart and
        // log settings screens. Named after the screen, their pictures would overwrite those of
        // the plain cases.
        const std::wstring name = Ui::screenName(GetParam().overlay ? GetParam().overlay : GetParam().screen);
        EXPECT_TRUE(platform::user::Screen::instance().savePng(
            std::string(dir) + "/" + std::string(name.begin(), name.end()) + ".png"));
    }
}

// A logging screen wraps its plain counterpart's list in logParameters, so a change to a shared
// list reaches both. Where the plain screen adds nothing that the logging one needs, the wrapped
// list is empty.
INSTANTIATE_TEST_SUITE_P(
    Shipped, MeasurementViews,
    testing::Values(
        ViewCase{Ui::barChartScreen, {}},
        ViewCase{Ui::needleScreen,
                 {ScreenParamValue::fromCommand(L"PersistCommand", Ui::Command(L"Persist", true, 3)),
                  ScreenParamValue::fromBool(L"ShowPersistence", true),
                  ScreenParamValue::fromString(L"ReadingMin", Ui::UiString(L"1.100")),
                  ScreenParamValue::fromString(L"ReadingMax", Ui::UiString(L"1.300"))}},
        ViewCase{Ui::lineGraphScreen, graphParameters(L"DurationCommand", L"20 Sec")},
        ViewCase{Ui::pulseChartScreen, graphParameters(L"BinCountCommand", L"50")},
        ViewCase{Ui::numericScreen, numericParameters()},
        ViewCase{Ui::logBarChartScreen, logParameters({})},
        ViewCase{Ui::logNeedleScreen, logParameters({})},
        ViewCase{Ui::logLineGraphScreen, logParameters(graphParameters(L"DurationCommand", L"20 Sec"))},
        ViewCase{Ui::logPulseChartScreen, logParameters(graphParameters(L"BinCountCommand", L"50"))},
        ViewCase{Ui::logNumericScreen, logParameters(numericParameters())},
        ViewCase{Ui::zeroingScreen, zeroingParameters()},
        ViewCase{Ui::exposureScreen, exposureParameters()},
        ViewCase{Ui::dosageScreen, exposureParameters()},
        ViewCase{Ui::passFailScreen, passFailParameters()},
        ViewCase{Ui::logPassFailScreen, logParameters(passFailParameters())},
        ViewCase{Ui::positionScreen, trackParameters(false)},
        ViewCase{Ui::stabilityScreen, trackParameters(true)},
        ViewCase{Ui::logPositionScreen, logParameters(trackParameters(false))},
        ViewCase{Ui::logStabilityScreen, logParameters(trackParameters(true))},
        ViewCase{Ui::logSettingsScreen, logSettingsParameters()},
        ViewCase{Ui::logFilesScreen, logFilesParameters()},
        ViewCase{Ui::logFileViewerScreen, viewerParameters()},
        ViewCase{Ui::logBarChartScreen, logParameters(logResultParameters()), Ui::logFinishedScreen},
        ViewCase{Ui::logSettingsScreen, logSettingsParameters(), Ui::logDiskOnKeyDisconnectedScreen}),
    [](const testing::TestParamInfo<ViewCase>& info) {
        // GoogleTest requires the names in a suite to be unique, so an overlay case is named after
        // its overlay and not after the screen it shares with another case.
        const std::wstring name =
            Ui::screenName(info.param.overlay ? info.param.overlay : info.param.screen);
        // Copies the name character by character into narrow text. This suits plain ASCII names,
        // and GoogleTest accepts only letters, digits and underscores here anyway.
        return std::string(name.begin(), name.end());
    });

}  // namespace
