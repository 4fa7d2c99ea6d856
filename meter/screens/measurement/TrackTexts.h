#pragma once
// The texts of the beam-position screens, in millimetres with two decimals. Pure functions.

#include <string>

// Unsigned: "%.2f" (a negative value keeps its hyphen). Signed: "+" for a value not below zero,
// else the minus sign U+2212, then "%.2f" of the magnitude: 0 reads "+0.00", -1.5 "−1.50".
std::wstring formatTwoDecimals(bool isSigned, double value);
// "---   " for a value that is not finite; else formatTwoDecimals, with "mm" when asked.
std::wstring formatMillimetres(bool isSigned, double value, bool withUnit);
// The unsigned form without trailing zeros: 5 gives "5", -12.25 "-12.25".
std::wstring formatTrackScaleLabel(double value);
