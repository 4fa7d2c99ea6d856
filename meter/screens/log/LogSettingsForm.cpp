/*
 * Carries the log settings between their stored record and the values the screen edits, and works
 * out the limits of each editor. load fills the form and record turns it back. Duration and
 * interval bound each other, so a change to one moves the limit that the checks of the other use.
 * Those checks only answer, whereas correctNumberOfReadings changes its field.
 */
#include "meter/screens/log/LogSettingsForm.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <iterator>

#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"

namespace {

// The display may report any number for an edited field: cut to a whole number held within the
// 32-bit range (NaN counts 0).
std::int32_t wholeNumber(double value) {
    // std::clamp would pass NaN through, and converting NaN to an integer is undefined.
    if (std::isnan(value)) {
        return 0;
    }
    // The clamp comes before the cast, as casting a double outside the range is undefined. The
    // cast cuts toward zero: -1.9 gives -1.
    return static_cast<std::int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
}

}  // namespace

TimeFields TimeFields::of(std::int32_t totalSeconds) {
    // 3725 seconds give 1 hour, 2 minutes and 5 seconds.
    return {static_cast<double>(totalSeconds / 3600),
            static_cast<double>(totalSeconds % 3600 / 60), static_cast<double>(totalSeconds % 60)};
}

std::int32_t TimeFields::totalSeconds() const {
    // The fields are summed before the cut, so a fraction of a larger unit counts: 0.5 minutes are
    // 30 seconds.
    return wholeNumber(hours * 3600 + minutes * 60 + seconds);
}

std::wstring TimeFields::text(int hourDigits) const {
    wchar_t buffer[48];
    // Each field is cut by itself here, unlike in totalSeconds: 0.5 minutes show as 00.
    std::swprintf(buffer, std::size(buffer), L"%0*d:%02d:%02d", hourDigits, wholeNumber(hours),
                  wholeNumber(minutes), wholeNumber(seconds));
    return buffer;
}

void LogSettingsForm::load(const LogSettings& settings) {
    duration = TimeFields::of(settings.durationSeconds);
    interval = TimeFields::of(settings.intervalSeconds);
    // record writes a group size of 0 for stop mode 1, so such settings come back as 1.
    storeEvery = settings.groupSize == 0 ? 1 : settings.groupSize;
    numberOfReadings = settings.pointCount;
    storageRate = settings.groupMode == 1 ? 0 : 1;
    stopMode = settings.stopMode;
}

bool LogSettingsForm::isStorageRateEnabled() const {
    return stopMode == 1 ? !interval.isZero() : storeEvery != 1;
}

std::int32_t LogSettingsForm::readingsCount() const {
    return wholeNumber(numberOfReadings);
}

std::optional<int> LogSettingsForm::storeEveryIndex() const {
    const int* found = std::find(std::begin(storeEveryChoices), std::end(storeEveryChoices),
                                 storeEvery);
    // A storeEvery of 30 gives index 3; 7 is no choice and gives none.
    if (found == std::end(storeEveryChoices)) {
        return std::nullopt;
    }
    return static_cast<int>(found - std::begin(storeEveryChoices));
}

bool LogSettingsForm::isDurationValid() const {
    const std::int32_t seconds = duration.totalSeconds();
    // With an interval of 10 minutes, 599 seconds are refused and 600 accepted.
    return seconds >= shortestDuration().totalSeconds() && seconds <= longestDurationSeconds;
}

bool LogSettingsForm::isIntervalValid() const {
    const std::int32_t seconds = interval.totalSeconds();
    return seconds >= 0 && seconds <= longestInterval().totalSeconds();
}

TimeFields LogSettingsForm::shortestDuration() const {
    // The lower bound of 1 keeps a zero interval from allowing a duration of zero.
    return TimeFields::of(std::clamp(interval.totalSeconds(), 1, longestDurationSeconds));
}

TimeFields LogSettingsForm::longestInterval() const {
    // A duration of 200 hours still limits the interval to 99:59:59.
    return TimeFields::of(std::clamp(duration.totalSeconds(), 0, longestIntervalSeconds));
}

void LogSettingsForm::correctNumberOfReadings() {
    // NaN is caught first because the clamp would keep it. A fraction such as 2.5 stays in the
    // field until readingsCount cuts it.
    numberOfReadings = std::isnan(numberOfReadings) ? 1.0 : std::clamp(numberOfReadings, 1.0, 1000000.0);
}

LogSettings LogSettingsForm::record() const {
    LogSettings settings;
    settings.stopMode = stopMode;
    settings.groupMode = storageRate == 0 ? 1 : 2;
    // Every record keeps the limits of the other stop modes, for the next log that uses them. A
    // limit the parameters would not take back at the next start (0 ends a log at its first
    // reading) is the one they fall back to there.
    settings.pointCount = ParameterStore::validInt(ParameterId::logPointCount, readingsCount());
    settings.durationSeconds =
        ParameterStore::validInt(ParameterId::logDurationSeconds, duration.totalSeconds());
    settings.intervalSeconds = interval.totalSeconds();
    // Stop mode 1 spaces the stored readings by the interval, so the group size is 0; the other
    // modes space them by storeEvery.
    if (stopMode == 1) {
        settings.sampling = interval.isZero() ? 1 : 3;
        settings.groupSize = 0;
    } else {
        settings.sampling = storeEvery == 1 ? 1 : 2;
        settings.groupSize = storeEvery;
    }
    settings.spare = false;
    settings.firstSamplePending = true;
    return settings;
}
