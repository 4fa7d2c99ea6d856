#pragma once
// The sampling rule of a log on the writer thread: which readings become lines, the group
// averages, the stop condition and the progress. Works on its own copy of the settings.

#include <cstdint>
#include <string>

#include "meter/head/HeadSample.h"
#include "meter/log/LogCells.h"
#include "meter/log/LogSettings.h"

class LogWriterState {
public:
    LogWriterState(const LogSettings& settings, bool functionColumn);

    // Appends the cells the rule gives for this reading to `line` (none when it passes over it);
    // a closed group average replaces the copy's values. `firstReadingTime` is the time stamp of
    // the log's first reading. Returns true when the stop condition is reached: the log ends with
    // this reading.
    bool appendSample(HeadSample& copy, std::int64_t firstReadingTime, std::string& line);

    // Progress of a log that stops after a duration, from the time now (microseconds of the
    // meter clock).
    void computePercent(std::int64_t now, std::int64_t firstReadingTime);
    std::int32_t percentDone() const { return m_settings.percentDone; }
    bool firstSamplePending() const { return m_settings.firstSamplePending; }
    const LogSettings& settings() const { return m_settings; }

private:
    bool stopConditionReached(const HeadSample& reading, std::int64_t firstReadingTime) const;
    void applySamplingStep(HeadSample& copy, std::string& line);
    void startGroups(const HeadSample& reading);
    bool groupCloses(const HeadSample& reading);
    void addToGroup(const HeadSample& reading);
    void closeGroup(HeadSample& copy, std::string& line);
    void closeOpenAverage(HeadSample& copy, std::string& line);
    // The open group's average replaces the copy's values, and the group starts afresh.
    void takeGroupMean(HeadSample& copy);
    void computePointPercent();

    LogSettings m_settings;
    std::int32_t m_groupSize;
    LogCells m_cells;
};
