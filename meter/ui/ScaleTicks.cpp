/*
 * Chooses a decimal unit from the span, then the smallest stride of tenths that meets the minimum
 * step, and walks a counter across the range, sorting ticks by that counter.
 */
#include "meter/ui/ScaleTicks.h"

#include <cmath>

namespace Ui {

namespace {

constexpr int strides[] = {1, 2, 5, 10, 20, 50, 100};

}  // namespace

ScaleTicks calculateScaleTicks(double minimum, double maximum, double minimumStep,
                               double mantissaThreshold) {
    ScaleTicks result;
    const double span = maximum - minimum;
    // A span that is not finite has no decade; the walk below would never end.
    if (span == 0 || !std::isfinite(span) || !std::isfinite(minimumStep) ||
        !std::isfinite(mantissaThreshold)) {
        return result;
    }
    const int e = static_cast<int>(std::floor(std::log10(std::fabs(span))));
    double m = e < 0 ? span * std::pow(10.0, -e) : span / std::pow(10.0, e);
    // With a threshold of 1.5, span 50 gives m = 5 and unit 10, while span 12 gives m = 1.2,
    // raised to 12, and unit 1.
    if (m < mantissaThreshold) {
        m = m * 10;
    }
    const double unit = span / m;
    const double subUnit = span / (m * 10);
    if (!std::isfinite(unit) || !std::isfinite(subUnit) || subUnit == 0) {
        return result;
    }
    // Moves the start to the whole unit at or below the minimum, so counter 0 is a major tick.
    // With unit 10, minimum -3 gives 3, then -7, and the walk starts at -10.
    double offset = -std::fmod(minimum, unit);
    if (offset > 0) {
        offset = offset - unit;
    }
    int k = 0;
    for (const int stride : strides) {
        if (stride * subUnit >= minimumStep) {
            k = stride;
            break;
        }
    }
    if (k == 0) {
        return result;
    }
    // Each value is computed afresh from the counter, so rounding errors never accumulate.
    for (long long i = 0;; i += k) {
        const double value = static_cast<double>(i) * subUnit + offset + minimum;
        if (value < minimum) {
            continue;
        }
        if (value > maximum) {
            break;
        }
        if (i % 10 == 0) {
            result.major.push_back(value);
        } else if (i % 5 == 0) {
            result.middle.push_back(value);
        } else {
            result.minor.push_back(value);
        }
    }
    return result;
}

}  // namespace Ui
