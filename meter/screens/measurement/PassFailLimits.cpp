/*
 * Carries a limit between its stored value, its display value and the digit fields of an editor,
 * and judges readings against the display values. Each conversion has an inverse, and both must be
 * given the same dbmForm or the limit comes back in another unit.
 */
#include "meter/screens/measurement/PassFailLimits.h"

#include <cmath>

#include "meter/core/NumberFormatting.h"

namespace PassFail {

bool isUsable(double value) {
    if (value == 0.0) {
        return true;
    }
    double magnitude = std::fabs(value);
    // Comparisons with NaN are false, so NaN is refused here without a test of its own.
    return magnitude < 1e13 && magnitude + value * 0.0001 >= 1e-15;
}

Limits loadLimits(double storedLower, double storedUpper, bool dbmForm, double scaleMinimum,
                  double scaleMaximum) {
    bool usable = isUsable(storedLower) && isUsable(storedUpper) && storedLower < storedUpper;
    if (usable && dbmForm) {
        // The logarithm needs a positive power. The lower value is already known to be below the
        // upper, so testing it covers both.
        usable = storedLower > 0.0;
    }
    if (!usable) {
        return {scaleMinimum, scaleMaximum};
    }
    if (dbmForm) {
        return {dbmFromWatts(storedLower), dbmFromWatts(storedUpper)};
    }
    return {storedLower, storedUpper};
}

double storedValue(double limit, bool dbmForm) {
    return dbmForm ? wattsFromDbm(limit) : limit;
}

LimitFields fieldsOf(double limit, bool dbmForm) {
    LimitFields fields;
    fields.sign = limit >= 0.0 ? 0.0 : 1.0;
    MantissaExponent split = toMantissaExponent(limit);
    fields.exponent = split.exponent;
    if (dbmForm) {
        // Rounding before the split carries into the whole part: -9.999 becomes 1000 hundredths,
        // giving 10 and 0.
        double hundredths = std::round(std::fabs(limit) * 100.0);
        fields.beforeDot = std::floor(hundredths / 100.0);
        fields.afterDot = hundredths - fields.beforeDot * 100.0;
    } else {
        // A mantissa of 1234 splits into 1 and 234, which limitOf reads as 1.234 times the power
        // of ten.
        int magnitude = std::abs(split.mantissa);
        fields.beforeDot = magnitude / 1000;
        fields.afterDot = magnitude % 1000;
    }
    return fields;
}

double limitOf(const LimitFields& fields, bool dbmForm) {
    double sign = fields.sign == 0.0 ? 1.0 : -1.0;
    if (dbmForm) {
        return sign * (fields.beforeDot + fields.afterDot * 0.01);
    }
    return sign * (fields.beforeDot + fields.afterDot * 0.001) * std::pow(10.0, fields.exponent);
}

Verdict verdict(double reading, const Limits& limits) {
    if (std::isnan(reading)) {
        return Verdict::unchanged;
    }
    // Has to precede the limit tests, where minus infinity would come out as under.
    if (std::isinf(reading)) {
        return Verdict::over;
    }
    // Taking the magnitude widens the band outwards for negative limits too: a lower limit of -10
    // passes readings down to -10.001.
    if (reading < limits.lower - std::fabs(limits.lower) * 0.0001) {
        return Verdict::under;
    }
    if (reading > limits.upper + std::fabs(limits.upper) * 0.0001) {
        return Verdict::over;
    }
    return Verdict::pass;
}

double wattsFromDbm(double dbm) {
    return std::pow(10.0, dbm * 0.1) * 0.001;
}

double dbmFromWatts(double watts) {
    return 10.0 * std::log10(1000.0 * watts);
}

}  // namespace PassFail
