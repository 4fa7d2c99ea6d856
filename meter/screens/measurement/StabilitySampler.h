#pragma once
// The stability screen's sampler: one beam position per period, with the running extremes, sums
// and deviation of X and Y. The due time of a sample moves by whole periods from the first
// sample, so positions that arrive late after a gap are taken one after the other until the
// sampler has caught up. Main thread.

#include <cstdint>
#include <limits>

class StabilitySampler {
public:
    // Takes the position at `time` (microseconds) when a sample is due; false otherwise, and
    // nothing changes. A sample whose X or Y is not a number is taken without entering the
    // statistics.
    bool offer(std::int64_t time, double x, double y);
    // Back to no sample, a period of 1 s and empty statistics.
    void reset() { *this = StabilitySampler{}; }
    // The period changes; the samples, the statistics and the due time base stay.
    void setPeriod(int seconds) { m_periodSeconds = seconds; }

    int periodSeconds() const { return m_periodSeconds; }
    int pointCount() const { return m_pointCount; }
    // Whole seconds from the first sample to the due time of the latest.
    std::int32_t elapsedSeconds() const;
    double xMinimum() const { return m_xMin; }
    double xMaximum() const { return m_xMax; }
    double yMinimum() const { return m_yMin; }
    double yMaximum() const { return m_yMax; }
    // NaN while no valid sample was taken.
    double xAverage() const;
    double yAverage() const;
    double xDeviation() const;
    double yDeviation() const;

    // The sample deviation of a series from its sums: 0 below two values; the absolute value
    // under the root absorbs the rounding that can make the variance slightly negative.
    static double standardDeviation(double sum, double squareSum, int count);

private:
    static constexpr double nan = std::numeric_limits<double>::quiet_NaN();

    std::int64_t m_startTime = -1;
    std::int64_t m_lastSampleTime = -1;
    int m_periodSeconds = 1;
    int m_pointCount = 0;
    double m_xMin = nan;
    double m_yMin = nan;
    double m_xMax = nan;
    double m_yMax = nan;
    double m_xSum = 0.0;
    double m_ySum = 0.0;
    double m_xSquareSum = 0.0;
    double m_ySquareSum = 0.0;
};
