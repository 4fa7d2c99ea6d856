#pragma once
// Display number formatting: four significant digits and a unit with an SI prefix, the
// placeholders for values that cannot be shown, the scientific form of the log files, and reading
// a number with an SI prefix from a head's range text. Numbers are printed and parsed in the C
// locale whatever the process locale is. Stateless; any thread.

#include <string>
#include <utility>

#include "meter/core/FormattedNumber.h"

// v ~ mantissa x 10^(exponent - 3): the first four significant digits of |v| (1000 to 9999 in
// magnitude, rounded to the nearest) with the sign of v, and the decimal exponent of the leading
// digit. Both 0 for 0 and for values that have no digits (infinities, NaN).
struct MantissaExponent {
    int mantissa;
    int exponent;
};
MantissaExponent toMantissaExponent(double value);

// The exponent, plus one when |mantissa| reaches `digitLimit`; clamped to -15..14.
int displayExponent(double value, int digitLimit);
// The same for an upper and a lower limit (hysteresis of the display scale).
std::pair<int, int> displayExponentPair(double value, int upperLimit, int lowerLimit);

// The central formatter, at display exponent `exponent` (-15 to 14 pick a row of the display
// table; below gives "0.000" with "f", above "----" with "T"). NaN gives an empty value; a value
// too large for four digits gives "----" and a debug line.
FormattedNumber formatNumber(double value, const std::wstring& unit, int exponent);
// At the value's own exponent (0 for NaN, and for a value below the table, which reads as zero).
FormattedNumber formatNumberAuto(double value, const std::wstring& unit);
// At the value's own exponent when that is above `minimumExponent` (and the value is a non-zero
// number), else at the minimum.
FormattedNumber formatNumberMinExponent(double value, const std::wstring& unit,
                                        int minimumExponent);
// At display exponent 1: two digits after the point, no prefix.
FormattedNumber formatNumberExponentOne(double value, const std::wstring& unit);
// No prefix and an empty unit: exponents below 0 at 0, 0 to 2 at their own, 3 or more "----".
FormattedNumber formatFixedNumber(double value);

FormattedNumber formatInvalidNumber(const std::wstring& unit);  // "-8.888", "W" + unit
FormattedNumber formatInvalidPlain();                           // "-8.888", no unit
FormattedNumber formatInvalidDbm();                             // "-88.88", "dBm"

// d.ddde+XX: "1.234e-03", "-5.600e+12", "0.000e+00".
std::wstring formatScientific(double value);

// The general form of a stream's default output: up to six significant digits, no trailing
// zeros, an exponent only for very large or small values: "10", "11.3", "1e-05".
std::wstring formatGeneral(double value);

// "3mW" gives 0.003 and "W"; "12" gives 12 and ""; a rest of exactly "fc" (foot-candles) is not a
// prefix: the number stays and the unit is empty.
struct NumberWithUnit {
    double value;
    std::wstring unit;
};
NumberWithUnit parseNumberWithPrefix(const std::wstring& text);

// The factor of a one-character SI prefix ("k" 1e3, "u" and "µ" 1e-6, "" 1), NaN for none.
double prefixFactor(const std::wstring& prefix);
