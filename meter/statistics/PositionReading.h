#pragma once
// The last beam position the head reported, in millimetres, with its time stamp (microseconds of
// the meter clock). Not-a-number for a coordinate the head marked invalid.

#include <cstdint>
#include <limits>

struct PositionReading {
    double x = std::numeric_limits<double>::quiet_NaN();
    double y = std::numeric_limits<double>::quiet_NaN();
    double size = std::numeric_limits<double>::quiet_NaN();
    // All bits set before the first position.
    std::int64_t time = -1;
};
