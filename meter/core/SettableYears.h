#pragma once
// The years the clock is set to, from the keys and from the host ("CD") alike: the date editor
// offers no other year, so it never shows a date it would not store.

constexpr int firstSettableYear = 2000;
constexpr int lastSettableYear = 2070;
