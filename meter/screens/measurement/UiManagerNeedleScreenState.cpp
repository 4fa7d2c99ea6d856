#include "meter/screens/measurement/UiManagerNeedleScreenState.h"

#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"
#include "meter/core/StringManager.h"
#include "meter/head/RangeSetting.h"
#include "meter/screens/ScreenKeys.h"
#include "meter/ui/ScreenNames.h"

namespace {

constexpr UINT persistText = 10070;

}  // namespace

void UiManagerNeedleScreenState::show() {
    refreshRangeExponents();
    m_extremes.reset();
    m_trackedScale = shownScale();
    m_trackedFullScale = m_out->currentRangeScale().channelValue;
    Params params;
    fillScreenParams(params);
    params.push_back(Ui::ScreenParamValue::fromCommand(ScreenKey::PersistCommand, persistCommand()));
    sendScreen(Ui::needleScreen, std::move(params));
    ParameterStore::setInt(ParameterId::measurementScreen, UiManager::needle, true);
}

void UiManagerNeedleScreenState::fillScreenParams(Params& params) {
    params.push_back(labelFormatterParam());
    UiManagerMeasurementScreenState::fillScreenParams(params);
}

// The extremes follow every reading; they are sent with the next refresh, not once per reading.
void UiManagerNeedleScreenState::readingArrived() {
    track(graphicReading().value);
}

void UiManagerNeedleScreenState::newReading() {
    UiManagerMeasurementScreenState::newReading();
    track(graphicReading().value);
    if (m_extremesUnsent) {
        sendMinMax();
    }
}

void UiManagerNeedleScreenState::track(double value) {
    if (m_persist && m_extremes.add(value)) {
        m_extremesUnsent = true;
    }
}

// The extremes start again with a new scale, as the gauge's trace does. On AUTO the head changes
// its range by itself, often for the very reading that is the extreme to keep: the scale then
// follows the range, and the extremes stay, written at its digits.
void UiManagerNeedleScreenState::resetTracking() {
    sendScale();
    sendParams({labelFormatterParam()});
    const std::pair<double, double> scale = shownScale();
    const double fullScale = m_out->currentRangeScale().channelValue;
    const bool headRanged = onAutoRange() && fullScale != m_trackedFullScale;
    if (m_persist && (scale != m_trackedScale || headRanged)) {
        if (!headRanged) {
            m_extremes.reset();
        }
        sendMinMax();
    }
    m_trackedScale = scale;
    m_trackedFullScale = fullScale;
}

bool UiManagerNeedleScreenState::onAutoRange() const {
    const RangeSetting* range = m_out->headSettings().range;
    return range != nullptr && range->currentIndex() - range->rangeNumberOffset() == -1;
}

std::pair<double, double> UiManagerNeedleScreenState::shownScale() const {
    return {scaleMinimum(), scaleMaximum()};
}

Ui::ScreenParam UiManagerNeedleScreenState::labelFormatterParam() const {
    // A copy of the display mode and the range's exponent: the display thread calls it, also
    // after this state was replaced.
    return Ui::ScreenParamValue::fromNumberFormatter(
        ScreenKey::LabelFormatter,
        [format = readingFormat()](double value) { return format.scaleLabel(value); });
}

Ui::Command UiManagerNeedleScreenState::persistCommand() {
    return command(StringManager::loadString(persistText), [this] { togglePersist(); }, m_persist);
}

void UiManagerNeedleScreenState::togglePersist() {
    m_persist = !m_persist;
    m_extremes.reset();
    if (m_persist) {
        m_extremes.add(graphicReading().value);
    }
    sendMinMax();
    sendParams({
        Ui::ScreenParamValue::fromCommand(ScreenKey::PersistCommand, persistCommand()),
        Ui::ScreenParamValue::fromBool(ScreenKey::ShowPersistence, m_persist),
    });
}

// The texts for the corners, the numbers for the gauge's trace.
void UiManagerNeedleScreenState::sendMinMax() {
    m_extremesUnsent = false;
    sendParams({
        Ui::ScreenParamValue::fromString(ScreenKey::ReadingMin, formatReading(m_extremes.minimum()).value),
        Ui::ScreenParamValue::fromString(ScreenKey::ReadingMax, formatReading(m_extremes.maximum()).value),
        Ui::ScreenParamValue::fromDouble(ScreenKey::ReadingMinValue, m_extremes.minimum()),
        Ui::ScreenParamValue::fromDouble(ScreenKey::ReadingMaxValue, m_extremes.maximum()),
    });
}
