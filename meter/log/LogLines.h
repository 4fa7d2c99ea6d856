#pragma once
// The sample lines the writer thread has formatted and not yet written to the file, each with the
// value and status it adds to the log's statistics. A line counts in the statistics only once the
// file holds it, so the count the screens show, the block written at the end and the file agree,
// also when a write stops part way. "CL" thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "meter/head/HeadReading.h"
#include "meter/statistics/RunningStatistics.h"

class LogLines {
public:
    // The whole lines and, after them, the line being built, which the writer appends to.
    std::string& text() { return m_text; }
    const std::string& text() const { return m_text; }
    // The bytes of the whole lines.
    std::size_t wholeBytes() const { return m_lines.empty() ? 0 : m_lines.back().end; }
    std::size_t count() const { return m_lines.size(); }
    bool empty() const { return m_lines.empty(); }

    // The line being built ends (CR LF is added) and will count with the value and status of
    // `row`, the reading it writes.
    void closeLine(const HeadReading& row);
    // The line being built is dropped.
    void dropOpenLine() { m_text.resize(wholeBytes()); }
    // The first `written` bytes of the whole lines are in the file now: the lines that ended
    // within them count in `statistics` and leave the buffer.
    void written(std::size_t written, RunningStatistics& statistics);
    // The reading of the last line the file holds; none before the first.
    const std::optional<HeadReading>& lastWritten() const { return m_lastWritten; }

private:
    struct Line {
        std::size_t end;  // after its CR LF
        HeadReading row;
    };

    std::string m_text;
    std::vector<Line> m_lines;
    std::optional<HeadReading> m_lastWritten;
};
