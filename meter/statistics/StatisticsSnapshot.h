#pragma once
// What the statistics of a series of readings say at one moment, passed by value to the screens
// and into the log's status record.

#include <cstdint>
#include <limits>

struct StatisticsSnapshot {
    // Not-a-number while no valid reading has been counted.
    double minimum = std::numeric_limits<double>::quiet_NaN();
    double maximum = std::numeric_limits<double>::quiet_NaN();
    // The sample deviation; 0 for a single valid reading, not-a-number while there is none.
    double standardDeviation = std::numeric_limits<double>::quiet_NaN();
    double mean = std::numeric_limits<double>::quiet_NaN();
    std::uint64_t count = 0;
    std::uint64_t overrangeCount = 0;
    // Counters the record carries for its readers; nothing counts them.
    std::uint64_t unusedCounts[3] = {0, 0, 0};
};

static_assert(sizeof(StatisticsSnapshot) == 72);
