/*
 * Splits a number into the digit fields of an editor and joins them again, so that value() gives
 * back what of() was given, up to the digits kept.
 */
#include "meter/screens/settings/NumberEditors.h"

#include <cstdlib>

#include "meter/core/NumberFormatting.h"

DecimalDigits DecimalDigits::of(double value) {
    const MantissaExponent split = toMantissaExponent(value);
    const int digits = std::abs(split.mantissa);
    DecimalDigits result;
    result.sign = value < 0 ? 1 : 0;
    // A mantissa of 1234 with exponent 1 becomes 1, 234 and 1, which magnitude() joins as 1.234 *
    // 10 = 12.34.
    result.beforeDot = digits / 1000;
    result.afterDot = digits % 1000;
    result.exponent = split.exponent;
    return result;
}

double DecimalDigits::magnitude() const {
    return (beforeDot + afterDot * 0.001) * std::pow(10.0, exponent);
}

double DecimalDigits::value() const {
    return sign == 0 ? magnitude() : -magnitude();
}

LengthDigits LengthDigits::of(double millimetres) {
    LengthDigits result;
    if (!std::isfinite(millimetres)) {
        return result;
    }
    const long long hundredths = std::llround(millimetres * 100.0);
    result.whole = static_cast<double>(hundredths / 100);
    result.hundredths = static_cast<double>(hundredths % 100);
    return result;
}
