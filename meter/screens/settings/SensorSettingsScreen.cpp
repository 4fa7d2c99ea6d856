/*
 * Fills the sensor settings screen in one pass: the head's settings, its identity text, and help
 * texts picked by what the head is and can do. The choices are made when show() runs, from the
 * state the output interface reports at that moment. A change of sensor is handed to
 * refreshSensorSettings().
 */
#include <map>

#include "meter/screens/ScreenKeys.h"
#include "meter/screens/settings/SettingsScreens.h"
#include "meter/ui/ScreenNames.h"

namespace {

constexpr UINT calibratedText = 10012;
constexpr UINT laserHelpText = 10051;
constexpr UINT laserModifyHelpText = 10052;
constexpr UINT energyRangeHelpText = 10079;
constexpr UINT powerRangeHelpText = 10080;
constexpr UINT autoRangeHelpText = 10081;
constexpr UINT serialNumberLabel = 10083;
constexpr UINT noSensorText = 10087;
constexpr UINT unsupportedSensorText = 10089;

// The measuring modes' help by head type; types without a row have none.
const std::map<std::int32_t, UINT> measuringHelpIds{
    {2, 10189}, {3, 10196}, {4, 10197}, {5, 10200}, {6, 10199},
    {7, 10198}, {8, 10356}, {9, 10201}, {10, 10201}, {11, 10201},
};

}  // namespace

void UiManagerSensorSettingsScreenState::show() {
    using Ui::ScreenParamValue;
    Params params;
    addSensorSettingsParams(params);
    params.push_back(ScreenParamValue::fromString(ScreenKey::InfoText, sensorInfoText()));

    const std::int32_t type = m_out->headType();
    const auto help = measuringHelpIds.find(type);
    params.push_back(ScreenParamValue::fromString(
        ScreenKey::MeasuringHelp,
        help == measuringHelpIds.end() ? std::wstring() : StringManager::loadString(help->second)));

    const HeadSettings settings = m_out->headSettings();
    // The power help is the default and stays when the head has no mode setting. With one, the
    // energy help wins over the auto-range help, so a head of type 11 with a negative range offset
    // still gets the energy text.
    UINT rangeHelp = powerRangeHelpText;
    if (const MeasuringModeSetting* modes = settings.mode) {
        const std::int32_t index = modes->currentIndex();
        // An index outside the list becomes -1, which is not the mode tested below, so a missing
        // selection cannot read past the list.
        const std::int32_t mode =
            index >= 0 && static_cast<std::size_t>(index) < modes->modes().size() ? modes->modes()[index] : -1;
        if (type == 11 || mode == 3) {
            rangeHelp = energyRangeHelpText;
        } else if (m_out->isRangeOffsetNegative()) {
            rangeHelp = autoRangeHelpText;
        }
    }
    params.push_back(ScreenParamValue::fromString(ScreenKey::RangeHelp, StringManager::loadString(rangeHelp)));
    // The setting is tested before its editor because the head may come without a wavelength
    // setting.
    const bool modifiable = settings.wavelength != nullptr && settings.wavelength->editor() != nullptr;
    params.push_back(ScreenParamValue::fromString(
        ScreenKey::LaserHelp, StringManager::loadString(modifiable ? laserModifyHelpText : laserHelpText)));
    sendScreen(Ui::sensorSettingsScreen, std::move(params));
}

void UiManagerSensorSettingsScreenState::sensorChanged() { refreshSensorSettings(); }

std::wstring UiManagerSensorSettingsScreenState::sensorInfoText() const {
    if (m_out->isPowerHead()) {
        // The no-break space keeps the serial number on the same line as its label.
        std::wstring text = m_out->headName() + L" " + StringManager::loadString(serialNumberLabel) + L"\u00A0" +
                            m_out->headSerialNumber() + L"\n";
        if (const auto calibrated = m_out->sensorCalibrationDate()) {
            text += StringManager::loadString(calibratedText) + L"\n" + calibrated->toString() + L"\n";
        }
        return text;
    }
    return StringManager::loadString(m_out->isEnergyHead() ? unsupportedSensorText : noSensorText);
}
