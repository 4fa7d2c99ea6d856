/*
 * Thins a stream of timed positions to one per period and keeps only running sums, counts and
 * extremes, from which averages and deviations are worked out on request. offer is the one method
 * that feeds them.
 */
#include "meter/screens/measurement/StabilitySampler.h"

#include <cmath>

namespace {

void lowest(double& extreme, double value) {
    // An extreme starts as NaN, against which no comparison succeeds, so the first value has to
    // replace it outright.
    if (!std::isfinite(extreme) || value < extreme) {
        extreme = value;
    }
}

void highest(double& extreme, double value) {
    if (!std::isfinite(extreme) || value > extreme) {
        extreme = value;
    }
}

}  // namespace

bool StabilitySampler::offer(std::int64_t time, double x, double y) {
    if (m_startTime == -1) {
        m_startTime = time;
        m_lastSampleTime = time;
    } else {
        std::int64_t period = static_cast<std::int64_t>(m_periodSeconds) * 1000000;
        if (time < m_lastSampleTime + period) {
            return false;
        }
        // Moves by one period, not to the arrival time, so lateness does not add up: after samples
        // at 0 and 1.3 s with a 1 s period, the next is due at 2.0 s.
        m_lastSampleTime += period;
    }
    if (std::isnan(x) || std::isnan(y)) {
        return true;
    }
    ++m_pointCount;
    m_xSum += x;
    m_ySum += y;
    m_xSquareSum += x * x;
    m_ySquareSum += y * y;
    lowest(m_xMin, x);
    highest(m_xMax, x);
    lowest(m_yMin, y);
    highest(m_yMax, y);
    return true;
}

std::int32_t StabilitySampler::elapsedSeconds() const {
    return static_cast<std::int32_t>((m_lastSampleTime - m_startTime) / 1000 / 1000);
}

double StabilitySampler::xAverage() const {
    return m_pointCount == 0 ? nan : m_xSum / m_pointCount;
}

double StabilitySampler::yAverage() const {
    return m_pointCount == 0 ? nan : m_ySum / m_pointCount;
}

double StabilitySampler::xDeviation() const {
    return m_pointCount == 0 ? nan : standardDeviation(m_xSum, m_xSquareSum, m_pointCount);
}

double StabilitySampler::yDeviation() const {
    return m_pointCount == 0 ? nan : standardDeviation(m_ySum, m_ySquareSum, m_pointCount);
}

double StabilitySampler::standardDeviation(double sum, double squareSum, int count) {
    if (count < 2) {
        return 0.0;
    }
    // The values 1, 2 and 3 give 14 - 36 / 3 = 2, and the root of 2 / 2 is 1.
    double v = squareSum - sum * sum / count;
    return std::sqrt(std::fabs(v) / (count - 1));
}
