#include "meter/statistics/RunningStatistics.h"

#include <cmath>
#include <limits>

void RunningStatistics::add(double value, std::int32_t status) {
    switch (status) {
    case 0:
        if (value < m_minimum) m_minimum = value;
        if (value > m_maximum) m_maximum = value;
        addToMoments(value);
        break;
    case 1: case 2: case 3: case 4: case 10: case 11:
        ++m_overrangeCount;
        break;
    default:
        break;
    }
}

void RunningStatistics::addToMoments(double value) {
    ++m_count;
    const double distance = value - m_mean;
    m_mean += distance / static_cast<double>(m_count);
    m_squaredDistances += distance * (value - m_mean);
}

double RunningStatistics::standardDeviation() const {
    // The sample deviation needs two valid values: without them there is none (a 0 would be
    // written and shown as a figure where there is nothing to measure the spread of).
    if (m_count < 2) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return std::sqrt(m_squaredDistances / static_cast<double>(m_count - 1));
}

StatisticsSnapshot RunningStatistics::snapshot() const {
    StatisticsSnapshot result;
    if (m_count != 0) {
        result.mean = m_mean;
    }
    if (m_maximum >= m_minimum) {
        result.minimum = m_minimum;
        result.maximum = m_maximum;
    }
    result.standardDeviation = standardDeviation();
    result.count = m_count;
    result.overrangeCount = m_overrangeCount;
    return result;
}
