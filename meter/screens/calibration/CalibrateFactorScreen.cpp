/*
 * Runs the screen on which a calibration factor is edited while the reading it would give is shown
 * beside the measured one. show() selects the procedure's measuring mode and sends the screen, and
 * fillScreenParams takes the head's factor as the reference and sets the starting value of the
 * edit. Each display reading is then scaled by the adjusted factor over the reference, so the
 * screen must be filled before readings are handled. Enter confirms an edit, Cancel returns to the
 * last confirmed value, and Save passes the adjusted factor on to be stored.
 */
#include <cmath>

#include "meter/screens/ScreenKeys.h"
#include "meter/screens/calibration/CalibrationScreens.h"
#include "meter/ui/ScreenNames.h"
#include "platform/kernel/Debug.h"

namespace {

using Ui::ScreenParamValue;

constexpr UINT saveText = 10084;

Ui::ScreenParam textParam(const std::wstring& key, std::wstring text) {
    return ScreenParamValue::fromString(key, Ui::UiString(std::move(text)));
}

}  // namespace

void UiManagerCalibrateFactorScreenState::show() {
    UiManagerCalibrationBase::show();
    // The check protects the table lookup below. It also turns away the response procedure, which
    // has a state of its own. On a bad index this method sends no screen.
    if (m_procedure < 0 || m_procedure >= CalibrationProcedure::count ||
        m_procedure == CalibrationProcedure::response) {
        NKDbgPrintfW(L"Invalid calibration factor\r\n");
        return;
    }
    const CalibrationProcedure& procedure = CalibrationProcedure::table()[static_cast<std::size_t>(m_procedure)];
    MeasuringModeSetting* modes = m_out->headSettings().mode;
    // A head without a mode setting skips the switch but still gets the screen. Showing the screen
    // again does not select a mode that is already active.
    if (modes != nullptr && headMeasuringMode(*m_out) != procedure.mode) {
        modes->selectMode(procedure.mode);
    }

    Params params;
    fillScreenParams(params);
    params.push_back(ScreenParamValue::fromBool(ScreenKey::CanChangeSettings, true));
    const auto& procedures = CalibrationProcedure::table();
    // Every procedure's flag is sent, the false ones too, so exactly one is on: with m_procedure 0
    // the first key gets true and the rest false.
    for (std::size_t i = 0; i < procedures.size(); ++i) {
        params.push_back(
            ScreenParamValue::fromBool(*procedures[i].availableKey, static_cast<int>(i) == m_procedure));
    }
    params.push_back(textParam(ScreenKey::CalFactorText, StringManager::loadString(procedure.label)));
    params.push_back(ScreenParamValue::fromCommand(
        ScreenKey::SaveCalFactorCommand,
        command(StringManager::loadString(saveText), [this] { save(); })));
    params.push_back(ScreenParamValue::fromCommand(ScreenKey::AdjustedFactorCommand,
                                                   command(L"", [this] { keepEditedFactor(); })));
    params.push_back(ScreenParamValue::fromCommand(ScreenKey::OnCancelEditCalFactor,
                                                   command(L"", [this] { cancelFactorEdit(); })));
    sendScreen(Ui::calibrationFactorScreen, std::move(params));
}

void UiManagerCalibrateFactorScreenState::save() {
    // The old message is cleared before saving, so that a refusal reported for this save is not
    // wiped out afterwards.
    sayFactorNotSaved(false);
    saveFactor(m_adjustedFactor);
}

void UiManagerCalibrateFactorScreenState::factorNotSaved() {
    UiManagerCalibrationBase::factorNotSaved();
    sayFactorNotSaved(true);
}

void UiManagerCalibrateFactorScreenState::keepEditedFactor() {
    // Both copies are needed: m_confirmedFactor is what Cancel returns to, but it is set anew
    // whenever the screen is filled, while m_entry carries the value over.
    m_confirmedFactor = m_adjustedFactor;
    m_entry = m_adjustedFactor;
}

void UiManagerCalibrateFactorScreenState::cancelFactorEdit() {
    // With 1.20 confirmed and 1.35 typed, this puts 1.20 back. The editor and the texts are then
    // sent as an update, since the display still holds the abandoned value.
    setAdjustedFactor(m_confirmedFactor);
    Params params;
    addAdjustedFactorEditor(params);
    addAdjustedFactorTexts(params);
    sendParams(std::move(params));
}

void UiManagerCalibrateFactorScreenState::fillScreenParams(Params& params) {
    UiManagerMeasurementScreenState::fillScreenParams(params);
    addRawReadingParams(params, m_out->averagedReading());
    CalibrationFactor* headFactor = factor();
    m_referenceFactor = headFactor != nullptr ? headFactor->value() : std::nan("");
    params.push_back(textParam(ScreenKey::CurrentFactorValue, factorText(m_referenceFactor)));
    params.push_back(factorNotSavedParam());
    m_sensitivity = 0;
    if (m_procedure == 0) {
        // Before the head reported a sensitivity the screen shows none and computes with 0.
        const auto* thermo = m_out->calibrationFactors().thermoOverall;
        // A missing factor set becomes NaN, so the one finite test below covers both that case and
        // a sensitivity not yet reported.
        const double sensitivity = thermo != nullptr ? thermo->fourthValue() : std::nan("");
        if (std::isfinite(sensitivity)) {
            m_sensitivity = sensitivity;
            params.push_back(textParam(ScreenKey::CurrentSensitivityValue, sensitivityText(m_sensitivity)));
        }
    }
    // Every sending of the screen carries the edited factor's text: the display forgets the screen's
    // values whenever the screen is sent anew. The user's entry outlives it (the head taken up
    // again after a Save it refused), so that the next Save stores what the user entered.
    setAdjustedFactor(m_entry ? nearestFactorTheHeadTakes(*m_entry) : m_referenceFactor);
    // Cancel before any Enter thus returns to the value the screen opened with. This has to follow
    // setAdjustedFactor, or the previous value would be taken.
    m_confirmedFactor = m_adjustedFactor;
    addAdjustedFactorEditor(params);
    params.push_back(adjustedFactorParam());
    params.push_back(textParam(ScreenKey::AdjustedSensitivityValue, sensitivityText(m_sensitivity)));
}

void UiManagerCalibrateFactorScreenState::newDisplayReading() {
    const HeadReading reading = m_out->averagedReading();
    const FormattedNumber measured = rawReadingOf(reading);
    std::wstring adjusted;
    // With any other status the text stays empty and is still sent, so an earlier adjusted value
    // does not remain beside the new reading.
    if (reading.status == 0 || reading.status == 1) {
        // Dividing by the reference takes the factor in force out of the reading, and multiplying
        // puts the edited one in: 1.1 over 1.0 turns 2.0 into 2.2.
        adjusted = formatAtRawExponent(m_adjustedFactor / m_referenceFactor * reading.channelValue).value;
    }
    sendParams({
        textParam(ScreenKey::NumericReading, measured.value),
        textParam(ScreenKey::ReadingUnits, measured.unit),
        textParam(ScreenKey::AdjustedReading, adjusted),
    });
}
