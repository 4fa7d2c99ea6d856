/*
 * Keeps a mean as the first value plus summed differences from it, so equal readings average
 * exactly to themselves.
 */
#include "meter/statistics/GroupMean.h"

#include <limits>

void GroupMean::add(double value) {
    if (m_count == 0) m_first = value;
    m_differences += value - m_first;
    ++m_count;
}

void GroupMean::merge(const GroupMean& other) {
    if (other.m_count == 0) return;
    if (m_count == 0) {
        *this = other;
        return;
    }
    // Rebases the other group's differences: {10, 12} merged with {20} gives 2 + 10 = 12, mean 14.
    m_differences += other.m_differences + (other.m_first - m_first) * other.m_count;
    m_count += other.m_count;
}

double GroupMean::mean() const {
    if (m_count == 0) return std::numeric_limits<double>::quiet_NaN();
    return m_first + m_differences / m_count;
}
