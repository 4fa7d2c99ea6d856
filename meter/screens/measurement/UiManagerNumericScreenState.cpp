/*
 * Puts the running statistics next to the live reading and keeps their texts current. Entering and
 * leaving the screen switch statistics collection on and off around the base's measurement. The
 * show step sends the whole parameter set once, and after that each display reading sends a fresh
 * set of figures, taken from one snapshot. A sensor change empties the figures before the base
 * reacts to it.
 */
#include "meter/screens/measurement/UiManagerNumericScreenState.h"

#include <cmath>

#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"
#include "meter/core/StringManager.h"
#include "meter/screens/ScreenKeys.h"
#include "meter/screens/measurement/MeasurementTexts.h"
#include "meter/ui/ScreenNames.h"

namespace {

using Ui::ScreenParamValue;

constexpr UINT resetText = 10131;
// Compared with the value of the head's mode setting, not with its index in the list.
constexpr std::int32_t energyMode = 3;
constexpr std::int32_t headTypeWithTotal = 11;

}  // namespace

void UiManagerNumericScreenState::enter() {
    UiManagerMeasurementScreenState::enter();
    m_out->setStatisticsEnabled(true);
}

// The base stops the measurement first, so collection is switched off when no more readings are
// wanted.
void UiManagerNumericScreenState::exit() {
    UiManagerMeasurementScreenState::exit();
    m_out->setStatisticsEnabled(false);
}

// The range exponents are refreshed first because the placeholder and the shared parameters are
// formatted with them.
void UiManagerNumericScreenState::show() {
    refreshRangeExponents();
    Params params;
    fillNumericParams(params);
    sendScreen(Ui::numericScreen, std::move(params));
    ParameterStore::setInt(ParameterId::measurementScreen, UiManager::numeric, true);
}

void UiManagerNumericScreenState::fillNumericParams(Params& params) {
    fillScreenParams(params);
    params.push_back(ScreenParamValue::fromCommand(
        ScreenKey::ResetCommand,
        command(StringManager::loadString(resetText), [this] { resetStatistics(); })));
    params.push_back(ScreenParamValue::fromString(ScreenKey::ReadingsWithUnitsPlaceholder,
                                                  joined(readingPlaceholder())));
    params.push_back(ScreenParamValue::fromBool(ScreenKey::ShowTotal, showTotal()));
}

// Sends nothing itself: the texts on the screen are rewritten when newDisplayReading next runs.
void UiManagerNumericScreenState::resetStatistics() {
    m_out->resetStatistics();
}

// Without a mode setting the answer is false, even for head type 11. With one, type 11 is enough
// by itself; other types need mode 3, and an empty mode compares unequal to 3, so it gives false.
bool UiManagerNumericScreenState::showTotal() {
    const std::optional<std::int32_t> mode = headMeasuringMode(*m_out);
    return m_out->headSettings().mode != nullptr &&
           (m_out->headType() == headTypeWithTotal || mode == energyMode);
}

void UiManagerNumericScreenState::newDisplayReading() {
    UiManagerMeasurementScreenState::newDisplayReading();
    // While the measurement is stopped this is the held snapshot, so the figures stay in step with
    // the held reading.
    const StatisticsSnapshot statistics = shownStatistics();
    Params params;
    struct Figure {
        const std::wstring& key;
        double value;
        ReadingFormat::Style style;
    };
    // The deviation is written as the log's box and file write it, four digits at its own
    // prefix: at the range's, a deviation far below the reading would keep one digit. A figure
    // that is not there (no valid reading, or one reading for the deviation) is blank.
    const Figure figures[] = {
        {ScreenKey::MaxValue, statistics.maximum, ReadingFormat::statisticsStyle},
        {ScreenKey::MinValue, statistics.minimum, ReadingFormat::statisticsStyle},
        {ScreenKey::ReadingAverageValue, statistics.mean, ReadingFormat::statisticsStyle},
        {ScreenKey::StdValue, statistics.standardDeviation, ReadingFormat::autoStyle},
    };
    for (const Figure& figure : figures) {
        params.push_back(ScreenParamValue::fromString(
            figure.key, std::isfinite(figure.value) ? joined(formatReading(figure.value, figure.style)) : L""));
    }
    // The two counts are shown as one: 3 overrange readings and 2 in the first unused count give
    // "5".
    params.push_back(ScreenParamValue::fromString(
        ScreenKey::OverrangeValue,
        countText(statistics.overrangeCount + statistics.unusedCounts[0])));
    // Sent whatever showTotal answered; that flag goes out separately, with the full parameter
    // set.
    params.push_back(ScreenParamValue::fromString(ScreenKey::TotalValue, countText(statistics.count)));
    sendParams(std::move(params));
}

void UiManagerNumericScreenState::sensorChanged() {
    sendNewScreen(std::make_unique<ToUiModule::SetScreenParams>(
        Params{
            ScreenParamValue::fromString(ScreenKey::MaxValue, Ui::UiString()),
            ScreenParamValue::fromString(ScreenKey::MinValue, Ui::UiString()),
            ScreenParamValue::fromString(ScreenKey::ReadingAverageValue, Ui::UiString()),
            ScreenParamValue::fromString(ScreenKey::StdValue, Ui::UiString()),
            ScreenParamValue::fromString(ScreenKey::OverrangeValue, L"0"),
            ScreenParamValue::fromString(ScreenKey::TotalValue, L"0"),
        },
        false));
    UiManagerMeasurementScreenState::sensorChanged();
}
