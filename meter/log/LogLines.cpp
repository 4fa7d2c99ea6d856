/*
 * Keeps each line's end as an offset from the front of m_text, so removing written text means
 * shifting the ends that stay.
 */
#include "meter/log/LogLines.h"

#include <algorithm>

void LogLines::closeLine(const HeadReading& row) {
    m_text += "\r\n";
    m_lines.push_back(Line{m_text.size(), row});
}

void LogLines::written(std::size_t written, RunningStatistics& statistics) {
    const auto firstLeft = std::find_if(m_lines.begin(), m_lines.end(),
                                        [written](const Line& line) { return line.end > written; });
    for (auto line = m_lines.begin(); line != firstLeft; ++line) {
        statistics.add(line->row.value, line->row.status);
        m_lastWritten = line->row;
    }
    // Ends of 10, 25 and 40 with 30 bytes written give 25; the third line stays whole, its end now
    // 15.
    const std::size_t gone = firstLeft == m_lines.begin() ? 0 : std::prev(firstLeft)->end;
    m_lines.erase(m_lines.begin(), firstLeft);
    for (Line& line : m_lines) {
        line.end -= gone;
    }
    m_text.erase(0, gone);
}
