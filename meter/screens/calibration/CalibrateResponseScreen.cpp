#include <cmath>

#include "meter/screens/ScreenKeys.h"
#include "meter/screens/calibration/CalibrationScreens.h"
#include "meter/ui/ScreenNames.h"

namespace {

using Ui::ScreenParamValue;

constexpr UINT nextText = 10235;
constexpr UINT backText = 10236;
constexpr UINT finishText = 10237;
constexpr UINT waitForPowerText = 10273;
constexpr UINT scalingText = 10274;

constexpr std::int32_t powerMode = 2;
// Time stamps are microseconds; the steps count whole milliseconds.
constexpr std::int64_t scalingMs = 1000;
constexpr std::int64_t graphMs = 20000;

constexpr int stepScreens[] = {Ui::responseGetReadingScreen, Ui::responseGetZeroScreen,
                               Ui::responseAdjustFactorScreen, Ui::responseDisplayFactorScreen,
                               Ui::responseLineGraphScreen};

Ui::ScreenParam textParam(const std::wstring& key, std::wstring text) {
    return ScreenParamValue::fromString(key, Ui::UiString(std::move(text)));
}

std::int64_t elapsedMs(std::int64_t from, std::int64_t to) { return to / 1000 - from / 1000; }

}  // namespace

void UiManagerCalibrateResponseScreenState::enter() {
    CalibrationFactor* headFactor = factor();
    m_referenceFactor = headFactor != nullptr ? headFactor->value() : std::nan("");
    setAdjustedFactor(m_referenceFactor);
    m_step = 1;
    m_average = 0;
    m_restartClock = false;
    m_scaling = false;
    MeasuringModeSetting* modes = m_out->headSettings().mode;
    if (modes != nullptr && headMeasuringMode(*m_out) != powerMode) {
        modes->selectMode(powerMode);
    }
    UiManagerCalibrationBase::enter();
}

Ui::Command UiManagerCalibrateResponseScreenState::stepCommand(UINT label, int step) {
    return command(StringManager::loadString(label), [this, step] { goToStep(step); });
}

void UiManagerCalibrateResponseScreenState::goToStep(int step) {
    m_step = step;
    show();
}

void UiManagerCalibrateResponseScreenState::show() {
    UiManagerCalibrationBase::show();
    if (m_step == 6) {
        const double trial = m_adjustedFactor;
        sendParams({
            ScreenParamValue::fromBool(ScreenKey::IsGraphing, false),
            ScreenParamValue::fromCommand(ScreenKey::ResponseCalBackCommand, stepCommand(backText, 4)),
            ScreenParamValue::fromCommand(
                ScreenKey::ResponseCalNextCommand,
                command(StringManager::loadString(finishText), [this, trial] { finish(trial); })),
        });
        return;
    }
    if (m_step < 1 || m_step > 5) {
        return;
    }
    Params params;
    m_frozen = false;
    m_awaitedFactor.reset();
    m_factorSaved = false;
    m_factorNotSaved = false;
    fillScreenParams(params);
    switch (m_step) {
        case 1:
            params.push_back(textParam(ScreenKey::ResponseCalInstructionText,
                                       StringManager::loadString(waitForPowerText)));
            params.push_back(ScreenParamValue::fromCommand(
                ScreenKey::ResponseCalNextCommand,
                command(StringManager::loadString(nextText), [this] { startScaling(); })));
            break;
        case 2:
            params.push_back(ScreenParamValue::fromCommand(ScreenKey::ResponseCalBackCommand, stepCommand(backText, 1)));
            params.push_back(ScreenParamValue::fromCommand(ScreenKey::ResponseCalNextCommand, stepCommand(nextText, 3)));
            break;
        case 3:
            addAdjustedFactorEditor(params);
            params.push_back(ScreenParamValue::fromCommand(ScreenKey::ResponseCalBackCommand, stepCommand(backText, 2)));
            params.push_back(ScreenParamValue::fromCommand(ScreenKey::ResponseCalNextCommand, stepCommand(nextText, 4)));
            break;
        case 4:
            params.push_back(ScreenParamValue::fromCommand(ScreenKey::ResponseCalBackCommand, stepCommand(backText, 3)));
            params.push_back(ScreenParamValue::fromCommand(
                ScreenKey::ResponseCalNextCommand,
                command(StringManager::loadString(nextText), [this] { tryFactor(); })));
            break;
        default:
            params.push_back(textParam(ScreenKey::ScaledValue, m_scaledValueText));
            params.push_back(ScreenParamValue::fromBool(ScreenKey::IsGraphing, true));
            params.push_back(ScreenParamValue::fromCommand(ScreenKey::ResponseCalBackCommand, stepCommand(backText, 4)));
            params.push_back(ScreenParamValue::fromCommand(ScreenKey::ResponseCalNextCommand, stepCommand(nextText, 6)));
            break;
    }
    sendScreen(stepScreens[m_step - 1], std::move(params));
    if (m_step == 5) {
        m_restartClock = true;
    }
}

void UiManagerCalibrateResponseScreenState::fillScreenParams(Params& params) {
    UiManagerMeasurementScreenState::fillScreenParams(params);
    addRawReadingParams(params, m_out->currentReading());
    if (m_step == 5 || m_step == 6) {
        params.push_back(ScreenParamValue::fromDouble(ScreenKey::ScaleMax, m_average * 4.0 / 3.0));
    }
    params.push_back(ScreenParamValue::fromBool(ScreenKey::HasAverage, false));
    params.push_back(textParam(ScreenKey::AverageValue, L"NONE"));
    params.push_back(textParam(ScreenKey::CurrentFactorValue, factorText(m_referenceFactor)));
    params.push_back(adjustedFactorParam());
    params.push_back(ScreenParamValue::fromBool(ScreenKey::CanChangeSettings, m_step == 1));
    params.push_back(ScreenParamValue::fromBool(ScreenKey::IsFactorSaved, m_factorSaved));
    params.push_back(factorNotSavedParam());
}

// The last step stays on the screen. Once the head has been read holding the factor sent, it says
// that the factor is saved and shows it, as the head reports it, where the stopped graph was, until
// another step is shown. The head answers a written factor with a changed setting, and the meter then
// reads its settings again: what they say is the head's word that it holds the factor; no answer,
// or a head that holds another factor, confirms nothing.
void UiManagerCalibrateResponseScreenState::finish(double factor) {
    if (m_factorNotSaved) {
        sayFactorNotSaved(false);
    }
    if (saveFactor(factor)) {
        m_awaitedFactor = factor;
    }
}

void UiManagerCalibrateResponseScreenState::sensorChanged() {
    takeUpSavedFactor();
    // A head that did not take the factor has been taken up again: what it reports is in force.
    if (const CalibrationFactor* headFactor = factor(); m_factorNotSaved && headFactor != nullptr) {
        m_referenceFactor = headFactor->value();
    }
    UiManagerCalibrationBase::sensorChanged();
}

// The meter's copy of the factor still holds the trial here, not what the head kept: the factor in
// force stays the one from before the trial until the head, taken up again, reports its own.
void UiManagerCalibrateResponseScreenState::factorNotSaved() {
    if (!m_awaitedFactor) {
        return;
    }
    m_awaitedFactor.reset();
    sayFactorNotSaved(true);
}

void UiManagerCalibrateResponseScreenState::takeUpSavedFactor() {
    const CalibrationFactor* headFactor = factor();
    if (!m_awaitedFactor || headFactor == nullptr || !sameFactor(headFactor->value(), *m_awaitedFactor)) {
        return;
    }
    m_referenceFactor = headFactor->value();
    m_awaitedFactor.reset();
    m_factorSaved = true;
}

void UiManagerCalibrateResponseScreenState::startScaling() {
    sendParams({
        textParam(ScreenKey::ResponseCalInstructionText, StringManager::loadString(scalingText)),
        ScreenParamValue::fromCommand(ScreenKey::ResponseCalNextCommand, Ui::Command(L"", -1)),
    });
    m_scaling = true;
    m_restartClock = true;
    m_average = 0;
    m_sampleCount = 0;
}

void UiManagerCalibrateResponseScreenState::tryFactor() {
    // The head measures with the trial factor but does not keep it.
    if (CalibrationFactor* headFactor = factor(); headFactor != nullptr && std::isfinite(m_adjustedFactor)) {
        headFactor->set(m_adjustedFactor, false);
    }
    goToStep(5);
}

void UiManagerCalibrateResponseScreenState::newReading() {
    if (m_frozen) {
        return;
    }
    UiManagerMeasurementScreenState::newReading();
    const HeadReading reading = m_out->currentReading();
    if (reading.time == 0) {
        return;
    }
    if (m_restartClock) {
        m_clockStart = reading.time;
        m_restartClock = false;
    }
    if (m_scaling) {
        m_average += reading.channelValue;
        m_sampleCount += 1;
        if (elapsedMs(m_clockStart, reading.time) >= scalingMs) {
            m_scaling = false;
            m_average /= m_sampleCount;
            m_scaledValueText = joined(formatAtRawExponent(m_average));
            goToStep(2);
            return;
        }
    }
    if (m_step == 5 && elapsedMs(m_clockStart, reading.time) >= graphMs) {
        m_frozen = true;
        goToStep(6);
    }
}

void UiManagerCalibrateResponseScreenState::newDisplayReading() {
    const FormattedNumber number = rawReadingOf(m_out->currentReading());
    sendParams({textParam(ScreenKey::NumericReading, number.value), textParam(ScreenKey::ReadingUnits, number.unit)});
}
