#pragma once
// Minimum, maximum, mean, sample deviation and an out-of-range count over a series of readings.
// A value class: the log writer keeps one for the logged values, the measurement statistics
// another. Not thread-safe; its owner decides who adds.

#include <cstdint>
#include <limits>

#include "meter/statistics/StatisticsSnapshot.h"

class RunningStatistics {
public:
    void reset() { *this = RunningStatistics(); }
    // Status 0 is a valid value; 1 to 4, 10 and 11 count as out of range; any other status (an
    // unfinished or missed reading) counts nowhere.
    void add(double value, std::int32_t status);
    StatisticsSnapshot snapshot() const;
    double standardDeviation() const;

private:
    double m_sum = 0.0;
    double m_sumOfSquares = 0.0;
    std::uint64_t m_count = 0;
    double m_minimum = std::numeric_limits<double>::infinity();
    double m_maximum = -std::numeric_limits<double>::infinity();
    std::uint64_t m_overrangeCount = 0;
};
