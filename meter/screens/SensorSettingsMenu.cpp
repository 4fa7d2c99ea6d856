// The sensor settings menu every screen that changes how the head measures shows: one group of
// parameters per head setting, the option commands bound straight to the settings objects, and
// the editors of a wavelength entry, the pulsed-power pulse length and the power-sync frequency.

#include <algorithm>
#include <array>
#include <cmath>

#include "meter/core/StringManager.h"
#include "meter/screens/ScreenKeys.h"
#include "meter/screens/ScreenTexts.h"
#include "meter/screens/UiManagerState.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/Format.h"

namespace {

constexpr UINT spectralRangeText = 10097;
constexpr UINT serialNumberLabel = 10083;
// These two are codes from MeasuringModeSetting::modes(), not positions in that list, so they are
// compared with what currentMode returns and not with currentIndex.
constexpr std::int32_t pulsedPowerMode = 14;
constexpr std::int32_t lowFrequencyPowerMode = 16;

// One row for a setting that needs no special handling. The setting is a pointer to member, so the
// table can name a slot before there is a HeadSettings object to read. The keys are held by
// address, so building the table reads none of the strings and does not depend on the order in
// which globals are initialized.
struct SimpleSettingRow {
    Setting* HeadSettings::*setting;
    const std::wstring* has;
    const std::wstring* value;
    const std::wstring* commands;
    const std::wstring* index;
};

// Walked in this order.
const std::array<SimpleSettingRow, 8> sensorSettingsTable{{
    {&HeadSettings::pulseLength, &ScreenKey::HasPulseLength, &ScreenKey::PulseLengthValue,
     &ScreenKey::PulseLengthCommands, &ScreenKey::PulseLengthIndex},
    {&HeadSettings::diffuser, &ScreenKey::HasDiffuser, &ScreenKey::DiffuserValue,
     &ScreenKey::DiffuserCommands, &ScreenKey::DiffuserIndex},
    {&HeadSettings::filter, &ScreenKey::HasFilter, &ScreenKey::FilterValue,
     &ScreenKey::FilterCommands, &ScreenKey::FilterIndex},
    {&HeadSettings::lineFrequency, &ScreenKey::HasLineFrequency, &ScreenKey::LineFrequencyValue,
     &ScreenKey::LineFrequencyCommands, &ScreenKey::LineFrequencyIndex},
    {&HeadSettings::threshold, &ScreenKey::HasThreshold, &ScreenKey::ThresholdValue,
     &ScreenKey::ThresholdCommands, &ScreenKey::ThresholdIndex},
    {&HeadSettings::pyroThreshold, &ScreenKey::HasPyroThreshold, &ScreenKey::PyroThresholdValue,
     &ScreenKey::PyroThresholdCommands, &ScreenKey::PyroThresholdIndex},
    {&HeadSettings::average, &ScreenKey::HasAverage, &ScreenKey::AverageValue,
     &ScreenKey::AverageCommands, &ScreenKey::AverageIndex},
    {&HeadSettings::analogOutput, &ScreenKey::HasAnalogOutput, &ScreenKey::AnalogOutputValue,
     &ScreenKey::AnalogOutputCommands, &ScreenKey::AnalogOutputIndex},
}};

// The option in force; empty when the head named none, or one beyond its list.
std::wstring currentText(const Setting& setting) {
    const std::int32_t index = setting.currentIndex();
    const auto& values = setting.values();
    return index >= 0 && static_cast<std::size_t>(index) < values.size()
               ? values[static_cast<std::size_t>(index)]
               : std::wstring();
}

// Turns the list position into the mode code: with modes {14, 16}, index 1 gives 16. An index
// outside the list gives -1, which equals neither of the mode constants above, so the rows tied to
// a mode stay off.
std::int32_t currentMode(const MeasuringModeSetting& setting) {
    const std::int32_t index = setting.currentIndex();
    const auto& modes = setting.modes();
    return index >= 0 && static_cast<std::size_t>(index) < modes.size()
               ? modes[static_cast<std::size_t>(index)]
               : -1;
}

}  // namespace

// Appends the whole menu, built from the head's present settings. The numbers being edited live in
// members of the state, which are loaded here, so the commit and cancel commands made below find
// them there.
void UiManager::State::addSensorSettingsParams(Params& params) {
    using Ui::ScreenParamValue;
    // Copies the slots, not the settings: the pointers still lead to the head's own objects. The
    // select commands below keep these pointers, so a menu has to be built anew once sensorChanged
    // has made them invalid.
    const HeadSettings block = m_out->headSettings();

    // The head's own average setting, when it has one, follows and overrides this.
    if (!m_out->isAverageAvailable()) {
        params.push_back(ScreenParamValue::fromString(ScreenKey::AverageValue, L"NONE"));
    }

    // Option commands of a setting from list index `first` on, bound to its select.
    const auto optionCommands = [this](Setting* setting, std::size_t first) {
        std::vector<Ui::Command> commands;
        const auto& values = setting->values();
        // The index stays the position in the full list even when leading options are skipped:
        // with four values and first = 1, the commands select 1, 2 and 3. A first at or past the
        // end gives an empty list.
        for (std::size_t i = first; i < values.size(); ++i) {
            const auto index = static_cast<std::int32_t>(i);
            commands.push_back(command(values[i], [setting, index] { setting->select(index); }));
        }
        return commands;
    };

    for (const SimpleSettingRow& row : sensorSettingsTable) {
        Setting* setting = block.*row.setting;
        params.push_back(ScreenParamValue::fromBool(*row.has, setting != nullptr));
        if (setting == nullptr) {
            continue;
        }
        params.push_back(ScreenParamValue::fromString(*row.value, currentText(*setting)));
        params.push_back(ScreenParamValue::fromList(*row.commands, optionCommands(setting, 0)));
        params.push_back(ScreenParamValue::fromDouble(*row.index, setting->currentIndex()));
    }

    if (MeasuringModeSetting* modes = block.mode) {
        std::vector<Ui::Command> commands;
        for (std::size_t i = 0; i < modes->modes().size(); ++i) {
            const auto index = static_cast<std::int32_t>(i);
            // The command carries the position in the list, not the mode code: with modes {14, 16}
            // the second one calls selectIndex(1).
            commands.push_back(command(measureModeName(modes->modes()[i]),
                                       [modes, index] { modes->selectIndex(index); }));
        }
        params.push_back(ScreenParamValue::fromString(ScreenKey::MeasureMode,
                                                      measureModeName(currentMode(*modes))));
        params.push_back(ScreenParamValue::fromList(ScreenKey::MeasureModeCommands, commands));
        params.push_back(ScreenParamValue::fromDouble(ScreenKey::MeasureModeIndex, modes->currentIndex()));
    } else {
        NKDbgPrintfW(L"Call to get sensor settings but no sensor is attached.\r\n");
    }

    if (RangeSetting* range = block.range) {
        // When automatic ranges are hidden, the first rangeNumberOffset options are left out. A
        // negative offset hides none; unclamped, it would become a huge start index in the cast to
        // size_t below.
        const std::int32_t first = m_hideAutoRanges ? std::max(range->rangeNumberOffset(), 0) : 0;
        const std::int32_t current = range->currentIndex();
        params.push_back(ScreenParamValue::fromBool(ScreenKey::HasRange, true));
        params.push_back(ScreenParamValue::fromString(
            ScreenKey::RangeValue, current < first ? std::wstring() : currentText(*range)));
        params.push_back(ScreenParamValue::fromList(
            ScreenKey::RangeCommands, optionCommands(range, static_cast<std::size_t>(first))));
        // The shown list starts at first, so the head's index is shifted to match: option 3 with
        // first = 1 is entry 2. With the head on the hidden option 0 this gives -1, and the value
        // above is empty.
        params.push_back(ScreenParamValue::fromDouble(ScreenKey::RangeIndex, current - first));
    } else {
        params.push_back(ScreenParamValue::fromBool(ScreenKey::HasRange, false));
    }

    if (WavelengthSetting* laser = block.wavelength) {
        ContinuousWavelengthEditor* editor = laser->editor();
        params.push_back(ScreenParamValue::fromBool(ScreenKey::HasLaser, true));
        params.push_back(ScreenParamValue::fromString(ScreenKey::LaserValue, currentText(*laser)));
        params.push_back(ScreenParamValue::fromList(ScreenKey::LaserCommands, optionCommands(laser, 0)));
        const auto count = static_cast<std::int32_t>(laser->values().size());
        if (editor != nullptr) {
            std::vector<double> wavelengths;
            for (std::int32_t i = 0; i < count; ++i) {
                wavelengths.push_back(editor->valueAt(i));
            }
            params.push_back(ScreenParamValue::fromNumberList(ScreenKey::Wavelengths, wavelengths));
        }
        m_laserIndex = laser->currentIndex();
        params.push_back(bindEditable(ScreenKey::LaserIndex, m_laserIndex));
        if (editor != nullptr) {
            loadModifyWavelength(*laser);
            params.push_back(bindEditable(ScreenKey::CurrentModifyWavelength, m_modifyWavelength));
            params.push_back(ScreenParamValue::fromDouble(ScreenKey::MinWavelength, editor->minWavelength()));
            params.push_back(ScreenParamValue::fromDouble(ScreenKey::MaxWavelength, editor->maxWavelength()));
            params.push_back(ScreenParamValue::fromString(
                ScreenKey::WavelengthRangeMessage,
                ScreenTexts::format(spectralRangeText, editor->minWavelength(), editor->maxWavelength())));
        }
        params.push_back(ScreenParamValue::fromBool(ScreenKey::CanModifyWavelength, editor != nullptr));
    } else {
        params.push_back(ScreenParamValue::fromBool(ScreenKey::HasLaser, false));
        params.push_back(ScreenParamValue::fromBool(ScreenKey::CanModifyWavelength, false));
    }

    // Sent even without an editor, as modifyWavelength looks the settings up again when it runs
    // and does nothing if there is no editor then.
    params.push_back(ScreenParamValue::fromCommand(ScreenKey::ModifyWavelength,
                                                   command(L"", [this] { modifyWavelength(); })));
    params.push_back(cancelEditParam());

    // Without a sensor there is no mode, and the rows that follow the mode say so too: a row left
    // unset would show with an empty value.
    constexpr std::int32_t noMode = -1;
    const std::int32_t mode = block.mode != nullptr ? currentMode(*block.mode) : noMode;
    params.push_back(ScreenParamValue::fromBool(ScreenKey::HasPfpPulseLength, mode == pulsedPowerMode));
    if (mode == pulsedPowerMode) {
        params.push_back(ScreenParamValue::fromString(
            ScreenKey::PfpPulseLengthValue, platform::kernel::formatW(L"%.01fS", m_out->pfpPulseLength())));
        loadPfpPulseLengthDigits();
        addPfpPulseLengthDigits(params);
        params.push_back(ScreenParamValue::fromCommand(
            ScreenKey::PfpPulseLengthCommand, command(L"", [this] { commitPfpPulseLength(); })));
        params.push_back(ScreenParamValue::fromCommand(
            ScreenKey::OnCancelEditPfpPulseLength, command(L"", [this] { cancelPfpPulseLengthEdit(); })));
    }
    params.push_back(ScreenParamValue::fromBool(ScreenKey::HasPowerSyncFreq, mode == lowFrequencyPowerMode));
    if (mode == lowFrequencyPowerMode) {
        params.push_back(ScreenParamValue::fromString(ScreenKey::PowerSyncFreqValue, powerSyncFreqText()));
        loadPowerSyncFreqDigits();
        addPowerSyncFreqDigits(params);
        params.push_back(ScreenParamValue::fromCommand(
            ScreenKey::PowerSyncFreqCommand, command(L"", [this] { commitPowerSyncFreq(); })));
        params.push_back(ScreenParamValue::fromCommand(
            ScreenKey::OnCancelEditpowerSyncFreq, command(L"", [this] { cancelPowerSyncFreqEdit(); })));
    }
}

void UiManager::State::addSensorInfoParam(Params& params) {
    std::wstring info;
    if (m_out->isPowerHead()) {
        info = m_out->headName() + L" " + StringManager::loadString(serialNumberLabel) + L" " +
               m_out->headSerialNumber();
    }
    params.push_back(Ui::ScreenParamValue::fromString(ScreenKey::SensorInfo, info));
}

// Rebuilds the whole menu rather than one row, because one change can affect others: a new mode
// decides whether the pulse length and frequency rows appear.
void UiManager::State::refreshSensorSettings() {
    Params params;
    addSensorSettingsParams(params);
    sendParams(std::move(params));
}

void UiManager::State::loadModifyWavelength(WavelengthSetting& laser) {
    // Modify without an edit keeps the entry as it is (0 would erase it). An edit is held while
    // the menu is built again (the head's events rebuild it under the open editor), until it is
    // set or cancelled.
    const ContinuousWavelengthEditor* editor = laser.editor();
    const std::int32_t current = laser.currentIndex();
    // An index outside the list loads nothing and leaves the flag clear, so the next build of the
    // menu tries again. Once the flag is set, later builds skip this block.
    if (editor != nullptr && !m_modifyWavelengthLoaded && current >= 0 &&
        current < static_cast<std::int32_t>(laser.values().size())) {
        m_modifyWavelength = editor->valueAt(current);
        m_modifyWavelengthLoaded = true;
    }
}

Ui::ScreenParam UiManager::State::cancelEditParam() {
    return Ui::ScreenParamValue::fromCommand(ScreenKey::OnCancelEditLimit, command(L"", [this] { cancelEdit(); }));
}

// Puts the stored wavelength back into the editor. The flag has to be cleared before the load, or
// loadModifyWavelength would keep the edited number. Validity is sent along because it may differ
// between the abandoned number and the restored one.
void UiManager::State::cancelEdit() {
    WavelengthSetting* laser = m_out->headSettings().wavelength;
    if (laser == nullptr || laser->editor() == nullptr) {
        return;
    }
    m_modifyWavelengthLoaded = false;
    loadModifyWavelength(*laser);
    sendParams({bindEditable(ScreenKey::CurrentModifyWavelength, m_modifyWavelength),
                Ui::ScreenParamValue::fromBool(ScreenKey::ModifyWavelengthIsValid, isModifyWavelengthValid())});
}

bool UiManager::State::isModifyWavelengthValid() const {
    WavelengthSetting* laser = m_out->headSettings().wavelength;
    if (laser == nullptr || laser->editor() == nullptr) {
        return false;
    }
    const ContinuousWavelengthEditor* editor = laser->editor();
    // Written as a negated range so that not-a-number, for which both comparisons are false, is
    // rejected too. With three entries, 0 and 2 pass, while -1 and 3 do not.
    if (!(m_laserIndex >= 0 && m_laserIndex < static_cast<double>(laser->values().size()))) {
        return false;
    }
    // 0 is let through apart from the limits because it erases the entry. With limits of 400 and
    // 1100, both limits and 0 pass, while 399 does not.
    return m_modifyWavelength == 0 ||
           (m_modifyWavelength >= editor->minWavelength() && m_modifyWavelength <= editor->maxWavelength());
}

// The second field counts tenths: 2 and 5 make 2.5 seconds. Both ends are allowed, so 0 and 1 pass
// and so do 10 and 0, but 0 and 0 or 10 and 1 do not.
bool UiManager::State::isPfpPulseLengthValid() const {
    const double seconds = m_pfpPulseLengthBeforeDot + m_pfpPulseLengthAfterDot * 0.1;
    return seconds >= 0.1 && seconds <= 10.0;
}

// The second field counts thousandths: 50 and 60 make 50.060 hertz, and 50.6 hertz needs 600
// there. Both 5 and 100 hertz are allowed.
bool UiManager::State::isPowerSyncFreqValid() const {
    const double hertz = m_powerSyncFreqBeforeDot + m_powerSyncFreqAfterDot * 0.001;
    return hertz >= 5.0 && hertz <= 100.0;
}

void UiManager::State::modifyWavelength() {
    if (!isModifyWavelengthValid()) {
        return;
    }
    // The check above has shown that both pointers exist and that the index fits the list; without
    // it this line could follow a null pointer. The cast drops a fraction, so 532.7 is set as 532.
    m_out->headSettings().wavelength->editor()->setWavelength(static_cast<std::int32_t>(m_laserIndex),
                                                             static_cast<int>(m_modifyWavelength));
}

void UiManager::State::loadPfpPulseLengthDigits() {
    const double length = m_out->pfpPulseLength();
    // Rounding to whole tenths before the split carries correctly: 1.96 gives 20 tenths, thus 2
    // and 0, where splitting first could give 1 and 10. A length that is not finite gives 0 and 0.
    const double tenths = std::isfinite(length) ? std::round(length * 10.0) : 0.0;
    m_pfpPulseLengthBeforeDot = std::floor(tenths / 10.0);
    m_pfpPulseLengthAfterDot = tenths - m_pfpPulseLengthBeforeDot * 10.0;
}

// Same split as for the pulse length, but in thousandths: 59.9996 gives 60000, thus 60 and 0, and
// 50.06 gives 50 and 60.
void UiManager::State::loadPowerSyncFreqDigits() {
    const double hertz = m_out->lowFreqPowerFrequency();
    // Before the head's first report there is no frequency to edit from.
    const double thousandths = std::isfinite(hertz) ? std::floor(hertz * 1000.0 + 0.5) : 0.0;
    m_powerSyncFreqBeforeDot = std::floor(thousandths / 1000.0);
    m_powerSyncFreqAfterDot = thousandths - m_powerSyncFreqBeforeDot * 1000.0;
}

// Not-a-number gives an empty text instead of a printed nan; 50.06 gives 50.060Hz.
std::wstring UiManager::State::powerSyncFreqText() const {
    const double hertz = m_out->lowFreqPowerFrequency();
    return std::isfinite(hertz) ? platform::kernel::formatW(L"%.03fHz", hertz) : std::wstring();
}

// Shared by the menu, the commit and the cancel, so all three send the same two fields. The
// callers load the members first.
void UiManager::State::addPfpPulseLengthDigits(Params& params) {
    params.push_back(bindEditable(ScreenKey::PfpPulseLengthCurrentNumberBeforeDot, m_pfpPulseLengthBeforeDot));
    params.push_back(bindEditable(ScreenKey::PfpPulseLengthCurrentNumberAfterDot, m_pfpPulseLengthAfterDot));
}

void UiManager::State::addPowerSyncFreqDigits(Params& params) {
    params.push_back(bindEditable(ScreenKey::PowerSyncFreqCurrentNumberBeforeDot, m_powerSyncFreqBeforeDot));
    params.push_back(bindEditable(ScreenKey::PowerSyncFreqCurrentNumberAfterDot, m_powerSyncFreqAfterDot));
}

// Joins the two fields into seconds, hands them on, then reads the length back, so the screen
// shows the length the out interface now reports rather than the typed one.
void UiManager::State::commitPfpPulseLength() {
    const double seconds = m_pfpPulseLengthBeforeDot + m_pfpPulseLengthAfterDot * 0.1;
    if (!std::isfinite(seconds) || seconds < 0.0) {
        // The head takes whole milliseconds: nothing could carry this; the edit is undone.
        cancelPfpPulseLengthEdit();
        return;
    }
    m_out->setPfpPulseLength(seconds);
    loadPfpPulseLengthDigits();
    Params params;
    addPfpPulseLengthDigits(params);
    params.push_back(Ui::ScreenParamValue::fromString(
        ScreenKey::PfpPulseLengthValue, platform::kernel::formatW(L"%.01fS", m_out->pfpPulseLength())));
    sendParams(std::move(params));
}

// Sends the digits alone: an edit changes only the fields, so the shown value needs no update.
// commitPfpPulseLength also ends here when it refuses the input.
void UiManager::State::cancelPfpPulseLengthEdit() {
    loadPfpPulseLengthDigits();
    Params params;
    addPfpPulseLengthDigits(params);
    sendParams(std::move(params));
}

// Works like commitPfpPulseLength but refuses 0 as well: 0 and 0 bring the former digits back,
// while 50 and 60 set 50.06 hertz.
void UiManager::State::commitPowerSyncFreq() {
    const double hertz = m_powerSyncFreqBeforeDot + m_powerSyncFreqAfterDot * 0.001;
    if (!std::isfinite(hertz) || hertz <= 0.0) {
        // The head takes a period: no frequency at or below 0 gives one; the edit is undone.
        cancelPowerSyncFreqEdit();
        return;
    }
    m_out->setLowFreqPowerFrequency(hertz);
    loadPowerSyncFreqDigits();
    Params params;
    addPowerSyncFreqDigits(params);
    params.push_back(Ui::ScreenParamValue::fromString(ScreenKey::PowerSyncFreqValue, powerSyncFreqText()));
    sendParams(std::move(params));
}

// Fields edited to 70 and 5 return to 50 and 60 while 50.06 hertz is in force.
void UiManager::State::cancelPowerSyncFreqEdit() {
    loadPowerSyncFreqDigits();
    Params params;
    addPowerSyncFreqDigits(params);
    sendParams(std::move(params));
}
