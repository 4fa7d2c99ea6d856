#pragma once
// What the log settings screen edits: how a log stops, which readings it stores and how, and the
// limits of each choice, loaded from the stored log settings and turned back into the record the
// log writer runs with. The time and number fields are doubles because the display edits them
// in place. Main thread.

#include <cstdint>
#include <optional>
#include <string>

#include "meter/log/LogSettings.h"

// Hours, minutes and seconds of a duration or interval, as edited.
struct TimeFields {
    double hours = 0.0;
    double minutes = 0.0;
    double seconds = 0.0;

    static TimeFields of(std::int32_t totalSeconds);
    // Whole seconds, the fraction cut.
    std::int32_t totalSeconds() const;
    bool isZero() const { return hours == 0.0 && minutes == 0.0 && seconds == 0.0; }
    // "%0Nd:%02d:%02d" of the three as whole numbers, with at least `hourDigits` hour digits.
    std::wstring text(int hourDigits) const;
};

class LogSettingsForm {
public:
    // The choices of "1 of N Readings", in menu order.
    static constexpr int storeEveryChoices[] = {1, 3, 10, 30, 100, 300, 1000};

    // The stored settings as the screen shows them (a stored "store every" of 0 counts as 1).
    void load(const LogSettings& settings);

    // 0 manual, 1 after a duration, 2 after a number of readings.
    int stopMode = 0;
    // 0 one sample, 1 the average of the stored group.
    int storageRate = 0;
    int storeEvery = 1;
    TimeFields duration;
    TimeFields interval;
    double numberOfReadings = 0.0;

    // The storage rate applies when readings are grouped: one of N (stop modes 0 and 2), or one
    // per interval (stop mode 1).
    bool isStorageRateEnabled() const;
    // The number of readings cut to a whole number.
    std::int32_t readingsCount() const;
    // Position of storeEvery among storeEveryChoices; none for another value.
    std::optional<int> storeEveryIndex() const;

    // The longest duration and interval the editors offer.
    static constexpr std::int32_t longestDurationSeconds = 499 * 3600 + 59 * 60 + 59;
    static constexpr std::int32_t longestIntervalSeconds = 99 * 3600 + 59 * 60 + 59;

    // A log after a time runs at least a second and stores no interval longer than its time: the
    // duration's editor takes from the interval (a second at least) to its longest, the
    // interval's from 00:00:00 to the duration. What lies outside is refused, never changed.
    bool isDurationValid() const;
    bool isIntervalValid() const;
    TimeFields shortestDuration() const;
    TimeFields longestInterval() const;
    // A log after a number of readings takes at least one reading and at most a million.
    void correctNumberOfReadings();

    // The record for the log writer, the first reading's time still to be noted. It carries the
    // time and count limits whatever the stop mode, held to the ranges of their parameters.
    LogSettings record() const;
};
