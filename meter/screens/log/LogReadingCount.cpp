/*
 * Counts readings in slices, with m_done and m_readings carrying the progress from one call to the
 * next.
 */
#include "meter/screens/log/LogReadingCount.h"

bool LogReadingCount::advance(Clock::time_point until) {
    LogRowWalk::Row row;
    for (std::uint64_t rows = 0; !m_done && rows < mostRowsPerSlice; ++rows) {
        if (!m_rows.next(row)) {
            m_done = true;
        } else if (row.value.counts()) {
            ++m_readings;
        }
        // Testing rows + 1 lets a call take at least one row even when the time has already
        // passed.
        if ((rows + 1) % stride == 0 && Clock::now() >= until) {
            break;
        }
    }
    return m_done;
}
