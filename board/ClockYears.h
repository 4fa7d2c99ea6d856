#pragma once
// The years the clock is set to, from the keys and from the host ("CD") alike: the date editor
// offers no other year, so it never shows a date it would not store, and a kept clock offset that
// puts the clock outside them was not written by the program.

namespace board {

constexpr int firstClockYear = 2000;
constexpr int lastClockYear = 2070;

}  // namespace board
