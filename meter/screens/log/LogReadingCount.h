#pragma once
// The readings of a log file counted from its whole rows, as the viewer's total does it: a slice
// at a time, so that the main loop takes keys, head replies and host commands between the slices
// of a log of millions of rows. A slice ends once its time is up, looked at every `stride` rows,
// and after `mostRowsPerSlice` rows at the latest, so that a fast machine too gives the loop its
// turns. Main thread.

#include <chrono>
#include <cstdint>
#include <string>

#include "meter/screens/log/LogRowWalk.h"

class LogReadingCount {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::uint64_t stride = 1024;
    static constexpr std::uint64_t mostRowsPerSlice = 64 * stride;

    explicit LogReadingCount(const std::wstring& path) : m_rows(path) {}

    // One slice: rows until the file's whole rows are counted or `until` has passed (one stride
    // at least). True once every row is counted.
    bool advance(Clock::time_point until);
    bool done() const { return m_done; }
    // Readings and out-of-range readings together, as a block's "Total:".
    std::uint64_t readings() const { return m_readings; }

private:
    LogRowWalk m_rows;
    std::uint64_t m_readings = 0;
    bool m_done = false;
};
