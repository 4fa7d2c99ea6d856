#pragma once
// The user's math functions on readings (the zero offset taken on the head, an offset, a scale
// factor, a normalize reference, dBm display with an optional reference, density over an area),
// a moving average over a number of time intervals, and the statistics of the computed values.
// The measurement statistics own one and hand it every reading; main thread only.
//
// A function whose value is not-a-number is off.

#include <boost/circular_buffer.hpp>
#include <cstdint>

#include "meter/head/HeadReading.h"
#include "meter/statistics/DensitySetting.h"
#include "meter/statistics/GroupMean.h"
#include "meter/statistics/RunningStatistics.h"

class CalculationFunction {
public:
    CalculationFunction();

    // Stores the reading with its value passed through the functions (channelValue keeps the
    // value as it came), adds a finite value to the open averaging interval, and a non-finite one
    // restarts the average; counts the computed value while statistics are enabled.
    void newReading(const HeadReading& reading);
    double apply(double value) const;
    // For full-scale texts: no head offset, and dBm without its reference.
    double applyToRangeScale(double value) const;

    HeadReading lastReading() const { return m_lastReading; }
    // The moving average while averaging, else the last reading.
    HeadReading displayReading() const;

    double headOffset() const { return m_headOffset; }
    double offset() const { return m_offset; }
    double scaleFactor() const { return m_scaleFactor; }
    double normalizeReference() const { return m_normalizeReference; }
    double dbmReference() const { return m_dbmReference; }
    bool isDbmOn() const { return m_dBmOn; }

    void setHeadOffset(double value) { m_headOffset = value; }
    void zeroFromReading();
    // The value setters store what lies within their limits and switch the function off for
    // anything else.
    void setOffset(double value);
    void setScaleFactor(double value);
    void setNormalizeReference(double value);
    void setOffsetFromReading();
    void setNormalizeFromReading();
    // dBm display must be on for these (fatal check).
    void setDbmReference(double value);
    void setDbmFromReading();
    // Also switches the dBm reference off.
    void setDbmOn(bool on);
    void setDensity(const DensitySetting& setting);
    const DensitySetting& densitySetting() const { return m_density; }

    // The number of completed intervals the moving average covers; 0 switches it off.
    void setIntervals(std::int32_t intervals);
    // The owner calls it once per averaging interval.
    void closeInterval();
    void resetMovingAverage();

    StatisticsSnapshot statisticsSnapshot() const { return m_statistics.snapshot(); }
    void resetStatistics() { m_statistics.reset(); }
    void setStatisticsEnabled(bool enabled) { m_statisticsEnabled = enabled; }

    // Which functions a measuring mode offers: 1 available (or still valid), 2 taken in another
    // mode, 0 not available. Modes outside the tables print a line and give 0.
    static int averageStatus(int mode, int headType);
    static int densityStatus(int mode, bool dbmRange);
    static int referenceStatus(int mode, int referenceMode, bool dbmRange);
    static int offsetStatus(int mode, int referenceMode, int headType);

private:
    // The moving average while averaging, else the last reading's value before the functions.
    double currentValue() const;
    double toDbm(double value) const;
    // The mean of the readings of the closed intervals the window holds.
    double windowMean() const;

    HeadReading m_lastReading;
    double m_headOffset;
    double m_offset;
    double m_scaleFactor;
    double m_normalizeReference;
    bool m_dBmOn = false;
    double m_dbmReference;
    DensitySetting m_density;
    double m_densityArea;
    std::int32_t m_intervals = 0;
    // The readings of each interval, the open one last. The window's mean is worked out afresh
    // from them at each close, never by adding and taking away running sums, whose rounding
    // would drift with the hours and leave a constant beam's average off in its last bits.
    boost::circular_buffer<GroupMean> m_buckets;
    double m_movingAverage;
    RunningStatistics m_statistics;
    bool m_statisticsEnabled = false;
};
