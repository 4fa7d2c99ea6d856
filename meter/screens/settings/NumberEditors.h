#pragma once
// The digits a screen edits a number through. Each field is a double because the display writes
// edits back into doubles the state bound; the script keeps every field within its limits.

#include <cmath>

// A decimal number: a sign (0 positive, 1 negative), one digit before the point, three after it
// (0 to 999) and a power of ten, so that four significant digits are edited.
struct DecimalDigits {
    double sign = 0;
    double beforeDot = 0;
    double afterDot = 0;
    double exponent = 0;

    // The first four significant digits of `value`; all fields 0 for 0 and for a value without
    // digits (NaN, infinities).
    static DecimalDigits of(double value);
    double value() const;
    // The value with the sign taken as positive.
    double magnitude() const;
};

// A length in millimetres: the whole millimetres and the hundredths.
struct LengthDigits {
    double whole = 0;
    double hundredths = 0;

    // Rounded to the nearest hundredth, so that a value read back from the digits gives the same
    // digits again (2.3 mm stays 2 and 30, where truncation would give 2 and 29).
    static LengthDigits of(double millimetres);
    double value() const { return whole + hundredths * 0.01; }
};
