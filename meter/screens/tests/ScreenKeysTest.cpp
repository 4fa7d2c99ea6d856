/*
 * Checks that the texts naming the screens' properties and the key objects standing for them match
 * one to one. A hand-kept list of texts, grouped by screen family and with repeats, is the
 * reference; the first test reduces it to distinct texts and compares these with the texts of the
 * objects that ScreenKey::all() yields. The second test reads single keys by their C++ names and
 * pins spellings that look like slips. The tests share no changing state and can run in either
 * order. A new key needs its object, its entry in the list and a new total.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "meter/screens/ScreenKeys.h"

namespace {

// The keys as the screens declare them, family by family: a text that several families send is
// listed with each, and all its declarations name the one property.
const std::vector<std::wstring> declaredKeys{
    // Every screen
    L"PowerStatus",
    // Start-up and calibration due
    L"InitializationMsg", L"CalibrationDueMsg", L"ContinueCommand",
    // Sensor information and sensor settings menu
    L"SensorInfo", L"MeasureMode", L"MeasureModeCommands", L"MeasureModeIndex", L"HasRange",
    L"RangeValue", L"RangeCommands", L"RangeIndex", L"HasLaser", L"LaserValue", L"LaserCommands",
    L"LaserIndex", L"HasPulseLength", L"PulseLengthValue", L"PulseLengthCommands",
    L"PulseLengthIndex", L"HasDiffuser", L"DiffuserValue", L"DiffuserCommands", L"DiffuserIndex",
    L"HasFilter", L"FilterValue", L"FilterCommands", L"FilterIndex", L"HasLineFrequency",
    L"LineFrequencyValue", L"LineFrequencyCommands", L"LineFrequencyIndex", L"HasThreshold",
    L"ThresholdValue", L"ThresholdCommands", L"ThresholdIndex", L"HasPyroThreshold",
    L"PyroThresholdValue", L"PyroThresholdCommands", L"PyroThresholdIndex", L"HasAverage",
    L"AverageValue", L"AverageCommands", L"AverageIndex", L"HasAnalogOutput", L"AnalogOutputValue",
    L"AnalogOutputCommands", L"AnalogOutputIndex", L"MinWavelength", L"MaxWavelength",
    L"Wavelengths", L"CurrentModifyWavelength", L"WavelengthRangeMessage", L"CanModifyWavelength",
    L"ModifyWavelength", L"ModifyWavelengthIsValid", L"HasPfpPulseLength", L"PfpPulseLengthValue",
    L"PfpPulseLengthCurrentNumberBeforeDot", L"PfpPulseLengthCurrentNumberAfterDot",
    L"PfpPulseLengthIsValid", L"PfpPulseLengthCommand", L"OnCancelEditPfpPulseLength",
    L"HasPowerSyncFreq", L"PowerSyncFreqValue", L"PowerSyncFreqCurrentNumberBeforeDot",
    L"PowerSyncFreqCurrentNumberAfterDot", L"PowerSyncFreqIsValid", L"PowerSyncFreqCommand",
    L"OnCancelEditpowerSyncFreq",
    // Measurement screens, common
    L"ShowSettings", L"HasOffset", L"OffsetValue", L"HasdBOffset", L"DBOffsetValue", L"Frequency",
    L"EnergyReady", L"NumericReading", L"ReadingPlaceHolder", L"NumericReadingLevel",
    L"GraphicReading", L"ReadingUnits", L"UnitsPlaceHolder", L"ReadingStatus",
    L"GraphicReadingLevel", L"OffsetCommand", L"dBOffsetCommand", L"TimeStamp",
    L"NumericReadingAndUnitsPlaceholder", L"OffsetLabel", L"DBOffsetLabel", L"OffsetPlaceholder",
    L"ScaleMin", L"ScaleMax", L"ScaleMinText", L"ScaleMaxText", L"ZoomCommand",
    // Needle
    L"ShowPersistence", L"PersistCommand", L"ReadingMin", L"ReadingMax", L"ReadingMinValue",
    L"ReadingMaxValue", L"LabelFormatter",
    // Stability and position
    L"PositionReadingsPlaceholder", L"ScaleXMinLabel", L"ScaleXMaxLabel", L"ScaleYMaxLabel",
    L"ScaleYMinLabel", L"ScaleXMin", L"ScaleXMax", L"ScaleYMin", L"ScaleYMax", L"ReadingX",
    L"ReadingY", L"ReadingXText", L"ReadingYText", L"ReadingSize", L"ReadingSizeText",
    L"CenterCommand", L"ShowCenter", L"CenterX", L"CenterY", L"CenterXText", L"CenterYText",
    L"HasSize", L"TimeValue", L"PointsValue", L"XValue", L"YValue", L"XMinValue", L"YMinValue",
    L"XMaxValue", L"YMaxValue", L"XAverageValue", L"YAverageValue", L"XStdDevValue",
    L"YStdDevValue", L"Duration1Command", L"Duration2Command", L"Duration3Command",
    L"Duration4Command", L"Duration5Command", L"ResetCommand", L"ResetDisplay", L"PeriodCaption",
    // Line graph
    L"MinText", L"MaxText", L"ResetCommand", L"ResetDisplay", L"Duration", L"ZoomRate",
    L"ReadingsWithUnitsPlaceholder", L"ZoomRateCommand", L"DurationCommand",
    // Exposure and dosage
    L"StopMethodIndex", L"StopTimeoutMethodIndex", L"StopPulsesMethodIndex", L"StartStopCommand",
    L"TimeValue", L"PulsesValue", L"ResetCommand", L"StopManualCommand", L"Timeout1Command",
    L"Timeout2Command", L"Timeout3Command", L"Timeout4Command", L"Timeout5Command",
    L"Timeout6Command", L"Timeout7Command", L"Timeout8Command", L"Timeout9Command",
    L"Pulses1Command", L"Pulses2Command", L"Pulses3Command", L"Pulses4Command", L"Pulses5Command",
    L"Pulses6Command", L"Pulses7Command", L"Pulses8Command", L"Pulses9Command", L"Pulses10Command",
    L"Pulses11Command", L"Pulses12Command", L"StopMethodCaption", L"SupportStopPulsesMethod",
    L"StartStopCommand", L"TimeValue",
    // Zeroing
    L"ZeroingTitle", L"ZeroingState", L"StartAbortCommand", L"SaveCommand",
    // Battery
    L"ChargerStatus", L"BatteryPercent", L"Instructions",
    // Diagnostic
    L"Version1", L"Version2", L"Version3", L"Version4", L"Version5", L"Version6", L"Placeholder",
    L"SlowValue", L"FastValue", L"MuxValue", L"Slow0Command", L"Slow1Command", L"Slow2Command",
    L"Slow3Command", L"Slow4Command", L"Slow5Command", L"Slow6Command", L"Slow7Command",
    L"Slow8Command", L"Slow9Command", L"Slow10Command", L"Slow11Command", L"Slow12Command",
    L"Slow13Command", L"Slow14Command", L"Slow15Command", L"Fast1Command", L"Fast2Command",
    L"Fast3Command", L"Fast4Command", L"Fast5Command", L"Fast6Command", L"Fast7Command",
    L"Fast8Command", L"Mux1Command", L"Mux2Command", L"Mux3Command", L"Mux4Command",
    L"Mux5Command", L"Mux6Command", L"Mux7Command", L"Mux8Command", L"SlowCurrentValue",
    L"FastCurrentValue", L"MuxCurrentValue", L"SlowAvgValue", L"FastAvgValue", L"MuxAvgValue",
    // Instrument settings
    L"LanguageCommands", L"LanguageValue", L"LanguageIndex", L"DateTimeValue", L"DateTimeFormat",
    L"SensorDisconnected", L"SensorMessage", L"InfoText", L"RS232Commands", L"RS232Value",
    L"RS232Index", L"CurrentMonth", L"CurrentDay", L"CurrentYear", L"CurrentHour", L"CurrentMinute",
    L"SetDateTime", L"OnEditDateTime", L"ZeroCaption", L"ExitCaption", L"FilesCaption", L"MenuCaption",
    // Display settings
    L"GraphTypeCommands", L"GraphTypeValue", L"GraphTypeIndex", L"ShowSettingCommands",
    L"ShowSettingValue", L"ShowSettingIndex", L"ShowReadingLevelCommands", L"ShowReadingLevel",
    L"ShowReadingLevelValue", L"ShowReadingLevelIndex", L"LowReadingLevel", L"MedReadingLevel",
    L"HighReadingLevel", L"LowLevelValue", L"MedLevelValue", L"HighLevelValue",
    L"SetReadingLevels", L"GraphTypeHelps", L"LowReadingMaxLevel", L"MedReadingMinLevel",
    L"MedReadingMaxLevel", L"HighReadingMinLevel",
    // Sensor settings
    L"InfoText", L"RangeHelp", L"LaserHelp", L"MeasuringHelp",
    // Function settings and function summary
    L"RawReading", L"RawUnits", L"FixedOffsetValue", L"FixedOffsetCurrentFormatNumber",
    L"FixedOffsetCurrentSign", L"FixedOffsetCurrentNumberBeforeDot",
    L"FixedOffsetCurrentNumberAfterDot", L"FixedOffsetCurrentExponent", L"SetFixedOffset",
    L"ClearFixedOffset", L"ApplyFixedOffset", L"ScaleFactorValue",
    L"ScaleFactorCurrentNumberBeforeDot", L"ScaleFactorCurrentNumberAfterDot",
    L"ScaleFactorCurrentExponent", L"SetScaleFactor", L"ClearScaleFactor", L"ReferenceValue",
    L"ReferenceCurrentFormatNumber", L"ReferenceCurrentNumberBeforeDot",
    L"ReferenceCurrentNumberAfterDot", L"ReferenceCurrentExponent", L"SetReference",
    L"ClearReference", L"ApplyReference", L"DensityCommands", L"DensityValue", L"DensityIndex",
    L"DensityHeightCurrentNumberBeforeDot", L"DensityHeightCurrentNumberAfterDot",
    L"DensityHeightValue", L"SetDensityHeight", L"DensityWidthCurrentNumberBeforeDot",
    L"DensityWidthCurrentNumberAfterDot", L"DensityWidthValue", L"SetDensityWidth",
    L"DensityDiameterCurrentNumberBeforeDot", L"DensityDiameterCurrentNumberAfterDot",
    L"DensityDiameterValue", L"SetDensityDiameter", L"IsRectangle", L"IsCircle",
    L"IsAverageEnabled", L"IsFixedOffsetEnabled", L"IsScaleFactorEnabled", L"IsReferenceEnabled",
    L"IsDensityEnabled", L"OnCancelEditLimit", L"IsFunctionMenuVisible", L"IsLargeSettingFont",
    // Log settings and log control
    L"StopModeCommands", L"StopModeValue", L"StopModeSelectedIndex", L"StartStopCommand",
    L"LogFileName", L"DiskFreeSpace", L"DurationValue", L"DurationCurrentHour",
    L"DurationCurrentMinute", L"DurationCurrentSecond", L"SetDurationTime", L"IntervalValue",
    L"IntervalCurrentHour", L"IntervalCurrentMinute", L"IntervalCurrentSecond", L"SetIntervalTime",
    L"LogDurationIsValid", L"LogDurationRange", L"LogIntervalIsValid", L"LogIntervalRange",
    L"StorageRateCommands", L"StorageRateValue", L"StorageRateSelectedIndex",
    L"IsDurationModeVisible", L"IsStorageRateEnabled", L"IsMeasurementModeVisible",
    L"IsManualMode", L"StoreAllReadingsCommands", L"StoreAllReadingsValue",
    L"StoreAllReadingsSelectedIndex", L"NumberOfReadingsCurrentValue", L"NumberOfReadingsValue",
    L"SetNumberOfReadings",
    // Log files
    L"Files", L"SelectedFileIndex", L"FilesFoundValue", L"Statistics", L"MaxValue", L"MinValue",
    L"AvgValue", L"StdValue", L"OverValue", L"StartValue", L"DurationValue", L"NumOfReadingsValue",
    L"ReadingsPlaceholder", L"OpenFile", L"HasFiles", L"IsLogFile", L"SensorDisconnected",
    // Log file viewer
    L"FileData", L"NextPageCommand", L"PrevPageCommand", L"IsPrevPageEnabled",
    L"IsNextPageEnabled", L"LastPageCommand", L"FirstPageCommand", L"SkipFarwardCommand",
    L"SkipBackwardCommand", L"Total", L"TotalNote", L"Index", L"TimeStamp", L"Measuring", L"PositionX",
    L"PositionY", L"PositionSize", L"Function", L"PositionPlaceHolder", L"SizePlaceHolder",
    L"ReadingPlaceHolder", L"FunctionPlaceHolder",
    // Log displays
    L"ElapsedTime", L"Readings", L"StopMode", L"DiskFullError", L"DiskGoneError", L"LoggedToFile",
    L"TotalReadings", L"OverValue", L"LogMinValue", L"LogMaxValue", L"LogAverageValue", L"LogStdValue",
    L"AbortExitCaption", L"LogEndReason", L"IsLogCutShort", L"LogFinishedClosed", L"IsLogDiskLow", L"LogDiskLow",
    // Calibration options, calibrate factor, calibrate response
    L"HasSensitivity", L"HasPowerWithLaser", L"HasEnergy", L"HasResponse",
    L"HasPhotoOverallFactor", L"HasPyroOverallFactor", L"HasEnergyWithLaser", L"SetSensitivityCal",
    L"SetPowerWithLaserCal", L"SetEnergyCal", L"SetResponseCal", L"SetPhotoOverallCal",
    L"SetPyroOverallCal", L"SetEnergyWithLaserCal", L"HasMultipleProcs", L"ChooseFactorCommand",
    L"CalFactorText", L"CurrentFactorValue", L"CurrentSensitivityValue",
    L"AdjustedSensitivityValue", L"AdjustedFactorBeforeDot", L"AdjustedFactorAfterDot",
    L"AdjustedFactorValue", L"AdjustedReading", L"SaveCalFactorCommand", L"AdjustedFactorCommand",
    L"OnCancelEditCalFactor",
    L"ResponseCalInstructionText", L"ResponseCalBackCommand", L"ResponseCalNextCommand",
    L"ScaledValue", L"IsGraphing", L"IsFactorSaved", L"IsFactorNotSaved", L"CanChangeSettings",
    // Remote control
    L"Title", L"Message", L"ExtraMessage",
    // Numeric
    L"MaxValue", L"MinValue", L"ReadingAverageValue", L"StdValue", L"TotalValue",
    L"OverrangeValue", L"ReadingsWithUnitsPlaceholder", L"ResetCommand", L"ShowTotal",
    // Pass/fail
    L"UpperLimitValue", L"LowerLimitValue", L"UnderOverLabel", L"UpperCommand", L"LowerCommand",
    L"ReadingsWithUnitsPlaceholder", L"PassFailLowerLimitCurrentFormatNumber",
    L"PassFailLowerLimitCurrentSign", L"PassFailLowerLimitCurrentNumberBeforeDot",
    L"PassFailLowerLimitCurrentNumberAfterDot", L"PassFailLowerLimitCurrentExponent",
    L"PassFailUpperLimitCurrentFormatNumber", L"PassFailUpperLimitCurrentSign",
    L"PassFailUpperLimitCurrentNumberBeforeDot", L"PassFailUpperLimitCurrentNumberAfterDot",
    L"PassFailUpperLimitCurrentExponent", L"LimitFormat", L"OnCancelEditLimit",
    // Main menu
    L"SelectedIndex",
    // Pulse chart
    L"MinText", L"MaxText", L"ResetCommand", L"ResetDisplay", L"BinCount",
    L"ReadingsWithUnitsPlaceholder", L"ZoomRateCommand", L"BinCountCommand",
};

// Three checks work together here, and none replaces another: the count guards the list itself,
// the insert in the loop finds two objects with one text, and the last comparison finds texts that
// only one side has. All are EXPECT checks, so the test runs on after a failure and one run shows
// all that differs.
TEST(ScreenKeysTest, OneObjectForEachDeclaredText) {
    // Counts entries with their repeats, not distinct texts. ResetCommand stands in five families;
    // if one of those entries were dropped, the set below would stay the same and only this count
    // would change, from 505 to 504. It also drops when a comma is forgotten, since the compiler
    // joins two neighbouring literals into one entry. Adding a text to a family raises the number
    // even if another family already lists it.
    EXPECT_EQ(declaredKeys.size(), 505u);
    // The set folds repeats together, so the five entries of ResetCommand or the three of
    // TimeValue become one text each. Without this the list could not be compared with the
    // objects, of which there must be one for each text. The set also sorts, so the order of
    // families and entries in the list has no effect on the result.
    const std::set<std::wstring> declared(declaredKeys.begin(), declaredKeys.end());
    // Filled from the objects alone and never from the list, so that the two sides of the final
    // comparison stay independent. It holds copies of the texts rather than addresses, because two
    // separate objects with the same text have to collide here.
    std::set<std::wstring> objects;
    // all() yields pointers to the key objects, and each one is dereferenced without a check, so
    // it must not contain a null pointer. The order in which it yields them does not matter.
    for (const std::wstring* key : ScreenKey::all()) {
        // insert() returns a pair whose second member is false when the text is already in the
        // set. If two objects both held ResetCommand, the second insert would fail and the message
        // would read "twice: ResetCommand". The comparison after the loop cannot notice this, as
        // the set holds the text once either way. The insert is also what fills the set;
        // GoogleTest evaluates the argument once, so each text is added a single time.
        EXPECT_TRUE(objects.insert(*key).second) << "twice: " << *key;
    }
    // Equality fails in both directions: for an object whose text is not in the list, and for a
    // listed text without an object, which includes an object that all() leaves out. A misspelt
    // text shows up as both, one text too many and one missing. Upper and lower case count as
    // different.
    EXPECT_EQ(objects, declared);
}

// The list and the objects could be respelt together and the test above would still pass, since it
// only compares one with the other. The literals here are a separate copy, so such a tidying fails
// in this test. Each line checks the C++ name and the text at once: renaming the object stops the
// file from compiling, and changing its text fails the comparison.
TEST(ScreenKeysTest, KeysKeepTheirOddSpellings) {
    // Spelt with "Far", although its counterpart SkipBackwardCommand has the usual spelling.
    EXPECT_EQ(ScreenKey::SkipFarwardCommand, L"SkipFarwardCommand");
    // The "p" after "Edit" is small, unlike PowerSyncFreqCommand and the other keys of that group,
    // and unlike OnCancelEditPfpPulseLength, which has a capital there.
    EXPECT_EQ(ScreenKey::OnCancelEditpowerSyncFreq, L"OnCancelEditpowerSyncFreq");
    // A small "d" follows "Has", where the neighbouring Has keys go on with a capital, as in
    // HasOffset.
    EXPECT_EQ(ScreenKey::HasdBOffset, L"HasdBOffset");
    // The text begins with a small letter, while the value and label keys below begin with "DB". A
    // case-sensitive search for "DBOffset" therefore finds those two but misses this key and
    // HasdBOffset.
    EXPECT_EQ(ScreenKey::dBOffsetCommand, L"dBOffsetCommand");
    // Capital "D" here, so the prefix cannot be derived from the command key: "dBOffsetValue"
    // would be a different text and would fail.
    EXPECT_EQ(ScreenKey::DBOffsetValue, L"DBOffsetValue");
    // Follows the value key in its capitals, not the command key. It is a key of its own beside
    // OffsetLabel, whose whole text it contains.
    EXPECT_EQ(ScreenKey::DBOffsetLabel, L"DBOffsetLabel");
}

}  // namespace
