#include <cmath>

#include <boost/format.hpp>

#include "meter/core/NumberFormatting.h"
#include "meter/screens/ScreenKeys.h"
#include "meter/screens/calibration/CalibrationScreens.h"
#include "platform/kernel/Debug.h"

namespace {

// The digit of `value` at `place` (1, 10, 100, 1000).
int digitAt(double value, double place) {
    return static_cast<int>(std::fmod(std::floor(value / place), 10.0));
}

// Whether the one digit that differs between `before` and `after` went from one end of its field
// (0 to `highest`) to the other: a step moves a digit by one, going round moves it by `highest`.
bool digitWrapped(double before, double after, int highest) {
    for (double place = 1; place <= 1000; place *= 10) {
        const int from = digitAt(before, place);
        const int to = digitAt(after, place);
        if (from != to) {
            return highest > 1 && std::abs(from - to) == highest;
        }
    }
    return false;
}

}  // namespace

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

void UiManagerCalibrationBase::factorNotSaved() {
    if (const CalibrationFactor* headFactor = factor(); headFactor != nullptr) {
        m_referenceFactor = headFactor->value();
    }
}

void UiManagerCalibrationBase::sensorChanged() {
    holdFixedRange();
    refreshRangeExponents();
    Params params;
    fillScreenParams(params);
    sendNewScreen(std::make_unique<ToUiModule::SetScreenParams>(std::move(params), true));
}

// The editor's digits step each on its own, so together they can spell a factor the head does not
// take (2.5000, 0.0000), which the head link would send as 1.0: the edit then stands at the nearest
// factor the head takes, and the editor is given its digits. A digit stepped past its end goes
// round in the editor (9 to 0, the whole number's 2 to 0), which would take the factor from one end
// of what the head takes to the other: here it stays at its end, and so does the factor.
void UiManagerCalibrationBase::screenParamChanged(const FromUiModule::ScreenParamChanged& message) {
    const double beforeDot = m_adjustedBeforeDot;
    const double afterDot = m_adjustedAfterDot;
    UiManagerMeasurementScreenState::screenParamChanged(message);
    const bool wrapped = wrappedRound(beforeDot, afterDot);
    const double spelled = wrapped ? afterDot * 0.0001 + beforeDot : m_adjustedAfterDot * 0.0001 + m_adjustedBeforeDot;
    const double taken = nearestFactorTheHeadTakes(spelled);
    Params params;
    if (!wrapped && sameFactor(taken, spelled)) {
        m_adjustedFactor = spelled;
    } else {
        setAdjustedFactor(taken);
        addAdjustedFactorEditor(params);
    }
    addAdjustedFactorTexts(params);
    sendParams(std::move(params));
}

bool UiManagerCalibrationBase::wrappedRound(double beforeDot, double afterDot) const {
    const int highestWhole = static_cast<int>(FactorRange::highest / FactorRange::unitsPerFactor);
    return digitWrapped(beforeDot, m_adjustedBeforeDot, highestWhole) || digitWrapped(afterDot, m_adjustedAfterDot, 9);
}

void UiManagerCalibrationBase::addAdjustedFactorTexts(Params& params) const {
    params.push_back(adjustedFactorParam());
    params.push_back(Ui::ScreenParamValue::fromString(
        ScreenKey::AdjustedSensitivityValue, sensitivityText(m_referenceFactor / m_adjustedFactor * m_sensitivity)));
}

void UiManagerCalibrationBase::sayFactorNotSaved(bool notSaved) {
    m_factorNotSaved = notSaved;
    Params params{factorNotSavedParam()};
    if (notSaved) {
        params.push_back(Ui::ScreenParamValue::fromString(ScreenKey::CurrentFactorValue, factorText(m_referenceFactor)));
    }
    sendParams(std::move(params));
}

Ui::ScreenParam UiManagerCalibrationBase::factorNotSavedParam() const {
    return Ui::ScreenParamValue::fromBool(ScreenKey::IsFactorNotSaved, m_factorNotSaved);
}

FormattedNumber UiManagerCalibrationBase::rawReadingOf(const HeadReading& reading) const {
    if (reading.status != 0 && reading.status != 1) {
        return {};
    }
    return formatAtRawExponent(reading.channelValue);
}

void UiManagerCalibrationBase::addRawReadingParams(Params& params,
                                                   const HeadReading& reading) const {
    const FormattedNumber number = rawReadingOf(reading);
    const FormattedNumber placeholder = formatInvalidNumber(m_out->units());
    params.push_back(
        Ui::ScreenParamValue::fromString(ScreenKey::NumericReading, Ui::UiString(number.value)));
    params.push_back(
        Ui::ScreenParamValue::fromString(ScreenKey::ReadingUnits, Ui::UiString(number.unit)));
    params.push_back(Ui::ScreenParamValue::fromString(ScreenKey::ReadingPlaceHolder,
                                                      Ui::UiString(placeholder.value)));
    params.push_back(Ui::ScreenParamValue::fromString(ScreenKey::UnitsPlaceHolder,
                                                      Ui::UiString(placeholder.unit)));
    params.push_back(Ui::ScreenParamValue::fromString(ScreenKey::NumericReadingAndUnitsPlaceholder,
                                                      Ui::UiString(joined(placeholder))));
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
