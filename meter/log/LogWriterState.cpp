/*
 * Decides for each reading whether it adds cells to the log line and whether it ends the log.
 * appendSample tests the stop condition, then applies the sampling rule, which writes the reading,
 * the mean of its group or nothing. A mean replaces the values in the caller's copy, so the row
 * counted in the statistics is the row written. The counters, marks and means in m_settings carry
 * over from one reading to the next, so each reading must pass through once, in order.
 */
#include "meter/log/LogWriterState.h"

#include "meter/core/ParameterTable.h"

namespace {

std::int64_t toMs(std::int64_t microseconds) { return microseconds / 1000; }

}  // namespace

LogWriterState::LogWriterState(const LogSettings& settings, bool functionColumn)
    : m_settings(settings),
      m_groupSize(ParameterTable::effectiveGroupSize(settings.groupSize)),
      m_cells(functionColumn) {}

// Runs before the reading is counted, hence the minus one: 5 points of 10 readings stop at the
// 50th, when samplesSeen is 49. The product is taken in 64 bits so that it cannot overflow. A
// duration is compared in whole seconds, and the first reading cannot end it.
bool LogWriterState::stopConditionReached(const HeadSample& reading,
                                          std::int64_t firstReadingTime) const {
    switch (m_settings.stopMode) {
    case 2:
        return static_cast<std::int64_t>(m_settings.samplesSeen) >=
               static_cast<std::int64_t>(m_settings.pointCount) * m_groupSize - 1;
    case 1:
        return !m_settings.firstSamplePending &&
               (toMs(reading.time) - toMs(firstReadingTime)) / 1000 >= m_settings.durationSeconds;
    default:
        return false;
    }
}

bool LogWriterState::appendSample(HeadSample& copy, std::int64_t firstReadingTime,
                                  std::string& line) {
    if (stopConditionReached(copy, firstReadingTime)) {
        // In a count-limited log the reading that completes the count belongs to it.
        if (m_settings.stopMode == 2) applySamplingStep(copy, line);
        // In a duration log the ending reading is not logged itself; only the mean of the group
        // still open may be.
        closeOpenAverage(copy, line);
        m_settings.percentDone = 100;
        return true;
    }
    applySamplingStep(copy, line);
    if (m_settings.stopMode == 2) computePointPercent();
    return false;
}

void LogWriterState::applySamplingStep(HeadSample& copy, std::string& line) {
    if (m_settings.sampling == 1) {
        m_settings.firstSamplePending = false;
        m_cells.append(line, copy);
        ++m_settings.samplesSeen;
        return;
    }
    if (m_settings.groupMode != 1 && m_settings.groupMode != 2) {
        return;
    }
    const bool averaging = m_settings.groupMode == 2;
    // The first reading opens the first group: it is written at once, or only added to the mean
    // when averaging.
    if (m_settings.firstSamplePending) {
        startGroups(copy);
        if (averaging) {
            addToGroup(copy);
        } else {
            m_cells.append(line, copy);
        }
    } else if (averaging) {
        addToGroup(copy);
        if (groupCloses(copy)) closeGroup(copy, line);
    } else if (groupCloses(copy)) {
        m_cells.append(line, copy);
    }
    ++m_settings.samplesSeen;
}

void LogWriterState::startGroups(const HeadSample& reading) {
    m_settings.firstSamplePending = false;
    m_settings.nextMarkMs = toMs(reading.time);
    m_settings.samplesSeen = 0;
    m_settings.valueMean.reset();
    m_settings.channelMean.reset();
}

// With groups of 5, averaging closes at readings 5, 10 and 15, while the other mode writes
// readings 1, 6 and 11. For intervals a true result also moves the mark, so a second call for the
// same reading would answer differently.
bool LogWriterState::groupCloses(const HeadSample& reading) {
    if (m_settings.sampling == 2) {
        // One of groupSize readings: the last of each group when averaging, the first otherwise.
        const std::int32_t position = m_settings.groupMode == 2 ? m_settings.samplesSeen + 1
                                                                : m_settings.samplesSeen;
        return position % m_groupSize == 0;
    }
    if (m_settings.sampling != 3) {
        return false;
    }
    // Marks stay on the grid of the first reading: with 10 s and a reading 25 s after the mark,
    // the mark moves 20 s, and the next group closes 5 s later. An interval of zero closes at
    // every reading and must not reach the division.
    const std::int64_t intervalMs = static_cast<std::int64_t>(m_settings.intervalSeconds) * 1000;
    const std::int64_t elapsed = toMs(reading.time) - m_settings.nextMarkMs;
    if (elapsed < intervalMs) {
        return false;
    }
    // Intervals that passed without a reading are skipped, not made up.
    m_settings.nextMarkMs += intervalMs > 0 ? elapsed / intervalMs * intervalMs : elapsed;
    return true;
}

void LogWriterState::addToGroup(const HeadSample& reading) {
    if (reading.status != 0) return;
    m_settings.valueMean.add(reading.value);
    m_settings.channelMean.add(reading.channelValue);
}

void LogWriterState::closeGroup(HeadSample& copy, std::string& line) {
    if (m_settings.valueMean.count() != 0) {
        takeGroupMean(copy);
    }
    // A group without a valid reading is written with the status of its last one.
    m_cells.append(line, copy);
}

// Needs at least one valid reading in the group, which both callers check. The reset starts the
// next group empty.
void LogWriterState::takeGroupMean(HeadSample& copy) {
    copy.value = m_settings.valueMean.mean();
    copy.channelValue = m_settings.channelMean.mean();
    copy.status = 0;
    m_settings.valueMean.reset();
    m_settings.channelMean.reset();
}

// The group mode needs no test: without averaging nothing is added to the means. A group that the
// last reading has just closed is empty too, so its mean is not written twice.
void LogWriterState::closeOpenAverage(HeadSample& copy, std::string& line) {
    const bool groupsAverage = (m_settings.stopMode == 2 && m_settings.sampling == 2) ||
                               (m_settings.stopMode == 1 &&
                                (m_settings.sampling == 2 || m_settings.sampling == 3));
    if (!groupsAverage || m_settings.valueMean.count() == 0) {
        return;
    }
    HeadSample average;
    average.time = copy.time;
    takeGroupMean(average);
    copy = average;
    m_cells.append(line, copy);
}

// Rounded down: 33 readings of 5 points by 10 give 66. Without points there is no total to divide
// by.
void LogWriterState::computePointPercent() {
    if (m_settings.pointCount == 0) {
        m_settings.percentDone = 0;
        return;
    }
    const double total = static_cast<double>(m_settings.pointCount) * m_groupSize;
    m_settings.percentDone = static_cast<std::int32_t>(m_settings.samplesSeen / total * 100.0);
}

// Follows the clock, so it advances without readings. It is not capped here: 12 s of a 10 s log
// give 120, which updateStatus publishes as 100.
void LogWriterState::computePercent(std::int64_t now, std::int64_t firstReadingTime) {
    if (m_settings.stopMode != 1) {
        return;
    }
    const double seconds = m_settings.firstSamplePending
                               ? 0.0
                               : static_cast<double>(now - firstReadingTime) * 1e-6;
    m_settings.percentDone =
        m_settings.durationSeconds == 0
            ? 0
            : static_cast<std::int32_t>(seconds / m_settings.durationSeconds * 100.0);
}
