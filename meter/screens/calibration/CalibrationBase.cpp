#include <cmath>

#include <boost/format.hpp>

#include "meter/screens/ScreenKeys.h"
#include "meter/screens/calibration/CalibrationScreens.h"
#include "platform/kernel/Debug.h"

UiManagerCalibrationBase::UiManagerCalibrationBase(UiManager& manager, int procedure)
    : UiManagerMeasurementScreenState(manager), m_procedure(procedure) {
    m_hideAutoRanges = true;
}

CalibrationFactor* UiManagerCalibrationBase::factor() const {
    if (m_procedure < 0 || m_procedure >= CalibrationProcedure::count) {
        return nullptr;
    }
    return CalibrationProcedure::table()[static_cast<std::size_t>(m_procedure)].factor(
        m_out->calibrationFactors());
}

void UiManagerCalibrationBase::holdFixedRange() {
    RangeSetting* range = m_out->headSettings().range;
    if (range != nullptr && range->currentIndex() < range->rangeNumberOffset()) {
        range->select(range->rangeNumberOffset());
    }
}

void UiManagerCalibrationBase::enter() {
    holdFixedRange();
    UiManagerMeasurementScreenState::enter();
}

void UiManagerCalibrationBase::exit() {
    UiManagerMeasurementScreenState::exit();
    // A factor only tried, or a trial the head still holds, goes back to the reference. A missing
    // reference (a head that never reported one) is never sent.
    CalibrationFactor* headFactor = factor();
    if (headFactor != nullptr && std::isfinite(m_referenceFactor) &&
        !sameFactor(headFactor->value(), m_referenceFactor)) {
        headFactor->set(m_referenceFactor, true);
    }
}

void UiManagerCalibrationBase::show() { refreshRangeExponents(); }

void UiManagerCalibrationBase::sensorChanged() {
    holdFixedRange();
    refreshRangeExponents();
    Params params;
    fillScreenParams(params);
    sendNewScreen(std::make_unique<ToUiModule::SetScreenParams>(std::move(params), true));
}

// The editor's digits step each on its own, so together they can spell a factor the head does not
// take (2.5000, 0.0000), which the head link would send as 1.0: the edit then stands at the nearest
// factor the head takes, and the editor is given its digits.
void UiManagerCalibrationBase::screenParamChanged(const FromUiModule::ScreenParamChanged& message) {
    UiManagerMeasurementScreenState::screenParamChanged(message);
    const double spelled = m_adjustedAfterDot * 0.0001 + m_adjustedBeforeDot;
    const double taken = nearestFactorTheHeadTakes(spelled);
    Params params;
    if (sameFactor(taken, spelled)) {
        m_adjustedFactor = spelled;
    } else {
        setAdjustedFactor(taken);
        addAdjustedFactorEditor(params);
    }
    params.push_back(adjustedFactorParam());
    params.push_back(Ui::ScreenParamValue::fromString(
        ScreenKey::AdjustedSensitivityValue, sensitivityText(m_referenceFactor / m_adjustedFactor * m_sensitivity)));
    sendParams(std::move(params));
}

bool UiManagerCalibrationBase::saveFactor(double value) {
    CalibrationFactor* headFactor = factor();
    if (headFactor == nullptr || !std::isfinite(value)) {
        return false;
    }
    headFactor->set(value, true);
    // The head reports the new factor only when it answers; until then, and when leaving, the
    // saved factor is the one to keep.
    m_referenceFactor = value;
    return true;
}

void UiManagerCalibrationBase::setAdjustedFactor(double value) {
    m_adjustedFactor = value;
    m_adjustedBeforeDot = std::floor(value);
    m_adjustedAfterDot = std::floor((value - m_adjustedBeforeDot) * 10000.0 + 0.5);
    if (!std::isfinite(m_adjustedBeforeDot)) {
        m_adjustedBeforeDot = 0;
        m_adjustedAfterDot = 0;
    }
}

void UiManagerCalibrationBase::addAdjustedFactorEditor(Params& params) {
    setAdjustedFactor(m_adjustedFactor);
    params.push_back(bindEditable(ScreenKey::AdjustedFactorBeforeDot, m_adjustedBeforeDot));
    params.push_back(bindEditable(ScreenKey::AdjustedFactorAfterDot, m_adjustedAfterDot));
}

double UiManagerCalibrationBase::nearestFactorTheHeadTakes(double value) const {
    const CalibrationFactor* headFactor = factor();
    return headFactor != nullptr ? headFactor->range().nearest(value) : value;
}

Ui::ScreenParam UiManagerCalibrationBase::adjustedFactorParam() const {
    return Ui::ScreenParamValue::fromString(ScreenKey::AdjustedFactorValue, factorText(m_adjustedFactor));
}

bool UiManagerCalibrationBase::sameFactor(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && std::isnan(b);
    }
    return FactorRange::unitsOf(a) == FactorRange::unitsOf(b);
}

std::wstring UiManagerCalibrationBase::factorText(double value) {
    return (boost::wformat(L"%5.4f") % value).str();
}

std::wstring UiManagerCalibrationBase::sensitivityText(double value) {
    return (boost::wformat(L"%5.4E") % value).str();
}

void UiManager::State::goToCalibrateFactorScreen(int calibrationKind) {
    changeTo<UiManagerCalibrateFactorScreenState>(calibrationKind);
}

void UiManager::State::goToCalibrateResponseScreen() {
    // The screen reads and writes the response factor and selects the power mode: a head without
    // either (or one that answers RQ with "not supported") has its request refused.
    const CalibrationFactor* response = m_out->calibrationFactors().response;
    if (response == nullptr || !std::isfinite(response->value()) || m_out->headSettings().mode == nullptr) {
        NKDbgPrintfW(L"goToCalibrateResponseScreen: the head has no response factor\r\n");
        return;
    }
    changeTo<UiManagerCalibrateResponseScreenState>();
}
