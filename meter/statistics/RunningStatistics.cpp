#include "meter/statistics/RunningStatistics.h"

#include <cmath>

void RunningStatistics::add(double value, std::int32_t status) {
    switch (status) {
    case 0:
        if (value < m_minimum) m_minimum = value;
        if (value > m_maximum) m_maximum = value;
        m_sum += value;
        m_sumOfSquares += value * value;
        ++m_count;
        break;
    case 1: case 2: case 3: case 4: case 10: case 11:
        ++m_overrangeCount;
        break;
    default:
        break;
    }
}

double RunningStatistics::standardDeviation() const {
    if (m_count < 2) {
        return 0.0;
    }
    const double n = static_cast<double>(m_count);
    // Rounding can leave the difference slightly negative for near-constant series.
    const double v = std::fabs(m_sumOfSquares - m_sum * m_sum / n);
    return std::sqrt(v / (n - 1.0));
}

StatisticsSnapshot RunningStatistics::snapshot() const {
    StatisticsSnapshot result;
    if (m_count != 0) {
        result.mean = m_sum / static_cast<double>(m_count);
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
