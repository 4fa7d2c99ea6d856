/*
 * Builds RunValues for times and counters; a time's scale is how many of its unit make one second,
 * so 0.002 s in "ms" shows as 0.002 * 1e3 = 2.
 */
#include "bench/RunValue.h"

#include <stdexcept>

namespace {

double secondsIn(const std::string& unit) {
    if (unit == "ns")
        return 1e9;
    if (unit == "us")
        return 1e6;
    if (unit == "ms")
        return 1e3;
    if (unit == "s")
        return 1;
    // Any other spelling, an empty one included, throws rather than yielding a wrongly scaled
    // figure.
    throw std::invalid_argument("no time unit: " + unit);
}

}  // namespace

RunValue RunValue::wallTime(std::string run, std::string unit) {
    const double scale = secondsIn(unit);
    return {std::move(run), "real_time", scale, std::move(unit)};
}

RunValue RunValue::processorTime(std::string run, std::string unit) {
    const double scale = secondsIn(unit);
    return {std::move(run), "cpu_time", scale, std::move(unit)};
}

RunValue RunValue::counter(std::string run, std::string name, std::string unit, double scale) {
    return {std::move(run), std::move(name), scale, std::move(unit)};
}
