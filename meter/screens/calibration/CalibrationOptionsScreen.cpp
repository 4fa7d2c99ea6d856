/*
 * Offers the calibration procedures the connected head has a factor for, and opens the screen of
 * the one chosen. A fixed table drives both halves: show() walks it to send a flag per procedure
 * and a selection command per offered one, and onContinue() acts on the table index those commands
 * leave in m_selectedProcedure.
 */
#include <algorithm>

#include "meter/core/StringManager.h"
#include "meter/screens/ScreenKeys.h"
#include "meter/screens/calibration/CalibrationScreens.h"
#include "meter/ui/ScreenNames.h"

namespace {

constexpr UINT continueText = 10019;

}  // namespace

// A row's position is its identity: CalibrationProcedure::response must stay the index of the
// response row, and UiManagerCalibrationBase::factor() looks the row up again by the same number.
// Reordering rows means changing that constant too.
const std::array<CalibrationProcedure, 7>& CalibrationProcedure::table() {
    using F = const CalibrationFactors&;
    static const std::array<CalibrationProcedure, 7> procedures{{
        {[](F f) -> CalibrationFactor* { return f.thermoOverall; }, &ScreenKey::HasSensitivity,
         &ScreenKey::SetSensitivityCal, 10264, 2},
        {[](F f) { return f.powerWithLaser; }, &ScreenKey::HasPowerWithLaser, &ScreenKey::SetPowerWithLaserCal,
         10265, 2},
        {[](F f) { return f.energy; }, &ScreenKey::HasEnergy, &ScreenKey::SetEnergyCal, 10266, 3},
        {[](F f) { return f.response; }, &ScreenKey::HasResponse, &ScreenKey::SetResponseCal, 10267, 0},
        {[](F f) { return f.photoOverall; }, &ScreenKey::HasPhotoOverallFactor, &ScreenKey::SetPhotoOverallCal,
         10264, 2},
        {[](F f) { return f.pyroOverall; }, &ScreenKey::HasPyroOverallFactor, &ScreenKey::SetPyroOverallCal,
         10268, 3},
        {[](F f) { return f.energyWithLaser; }, &ScreenKey::HasEnergyWithLaser,
         &ScreenKey::SetEnergyWithLaserCal, 10265, 3},
    }};
    return procedures;
}

void UiManagerCalibrationOptionsScreenState::show() {
    using Ui::ScreenParamValue;
    const CalibrationFactors factors = m_out->calibrationFactors();
    Params params;
    int available = 0;
    const auto& procedures = CalibrationProcedure::table();
    for (std::size_t i = 0; i < procedures.size(); ++i) {
        const CalibrationProcedure& procedure = procedures[i];
        const bool offered = procedure.factor(factors) != nullptr;
        // Sent for a missing factor as well, so the script gets a definite false rather than no
        // value.
        params.push_back(ScreenParamValue::fromBool(*procedure.availableKey, offered));
        if (!offered) {
            continue;
        }
        const int index = static_cast<int>(i);
        params.push_back(ScreenParamValue::fromCommand(
            *procedure.selectKey, command(L"", [this, index] { m_selectedProcedure = index; })));
        // Each offered row overwrites the last. With rows 0, 2 and 3 offered, this ends at table
        // index 3, while SelectedIndex below is 2, because it counts offered rows only.
        m_selectedProcedure = index;
        ++available;
    }
    params.push_back(ScreenParamValue::fromBool(ScreenKey::HasMultipleProcs, available > 1));
    // The highlight starts on the procedure chosen so far, the last one offered; the view runs the
    // selection command of each row it highlights, so Continue opens the row highlighted.
    params.push_back(ScreenParamValue::fromDouble(ScreenKey::SelectedIndex, std::max(available - 1, 0)));
    params.push_back(ScreenParamValue::fromCommand(
        ScreenKey::ChooseFactorCommand, command(StringManager::loadString(continueText), [this] { onContinue(); })));
    sendScreen(Ui::calibrationOptionsScreen, std::move(params));
}

void UiManagerCalibrationOptionsScreenState::onContinue() {
    if (!m_selectedProcedure) {
        return;  // the head offers no procedure
    }
    // The response screen can refuse to open, in which case this screen stays.
    if (*m_selectedProcedure == CalibrationProcedure::response) {
        goToCalibrateResponseScreen();
    } else {
        goToCalibrateFactorScreen(*m_selectedProcedure);
    }
}
