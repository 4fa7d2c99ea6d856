#pragma once
// The years the clock is set to, from the keys and from the host ("CD") alike: the date editor
// offers no other year, so it never shows a date it would not store. The board keeps no other.

#include "board/ClockYears.h"

constexpr int firstSettableYear = board::firstClockYear;
constexpr int lastSettableYear = board::lastClockYear;
