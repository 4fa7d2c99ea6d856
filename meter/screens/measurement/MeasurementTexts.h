#pragma once
// The small texts of the measurement and log display screens: the status word of a reading, the
// pulse frequency, counts, clocks and the stop condition of a log. Pure functions of their
// arguments (and the string table); main thread.

#include <cstdint>
#include <optional>
#include <string>

#include "meter/log/LogSettings.h"
#include "meter/ui/UiString.h"

// 1 "OVER", 2, 10 and 11 "Over", 3 "over", 4 "SAT", the empty text for any other status.
Ui::UiString readingStatusText(std::int32_t status);

// Four digits with the SI prefix that keeps the mantissa below 5000, then "Hz": "1.234kHz".
std::wstring formatFrequency(double hertz);

// Below 1000 the plain number; from 1000 on four digits and the prefix letter: "1.234k".
std::wstring countText(std::uint64_t count);

// "%02d:%02d:%02d" of whole hours, minutes and seconds, with at least `hourDigits` hour digits
// and no limit to the hours.
std::wstring clockText(std::int64_t seconds, int hourDigits = 2);

// "%03d:%02d:%02d" of a time in microseconds, the hours taken modulo 100.
std::wstring formatElapsedTime(std::uint64_t microseconds);

// How a log stops: "Manually", "After hh:mm:ss" or "At n Readings"; none for another stop mode.
std::optional<std::wstring> stopModeText(const LogSettings& settings);
