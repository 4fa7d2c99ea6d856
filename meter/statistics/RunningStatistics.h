#pragma once
// Minimum, maximum, mean, sample deviation and an out-of-range count over a series of readings.
// A value class: the log writer keeps one for the logged values, the measurement statistics
// another, the log screens one for the rows of a file. Not thread-safe; its owner decides who
// adds.
//
// Mean and deviation run by Welford's method: each value moves the mean by its share of its
// distance from it, and the squared distances are summed about the moving mean. A sum of squares
// less the square of the sum would cancel: readings of one value (27.3 W, two hundred of them)
// would deviate by microwatts, and long runs lose their digits.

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
    void addToMoments(double value);

    double m_mean = 0.0;
    // The squared distances of the values from the mean.
    double m_squaredDistances = 0.0;
    std::uint64_t m_count = 0;
    double m_minimum = std::numeric_limits<double>::infinity();
    double m_maximum = -std::numeric_limits<double>::infinity();
    std::uint64_t m_overrangeCount = 0;
};
