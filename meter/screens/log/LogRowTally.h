#pragma once
// The readings of a log file counted from its rows (LogRowWalk): the viewer's total, which trusts
// no block, and the figures of a file whose statistics block still holds what the writer put
// there at the start ("Total:0"): the program stopped during the run and never wrote the block.
// The rows feed the statistics as the writer feeds those of its block: a value cell that holds a
// number is a reading, "Over" an out-of-range reading (both count in the total), anything else
// ("Missed", "---", a comment) nothing. Main thread; reads the file once, from its start.

#include <cstdint>
#include <string>

#include "meter/statistics/StatisticsSnapshot.h"

struct LogRowTally {
    // Rows after the column title line, of any kind.
    std::uint64_t rows = 0;
    // The values of the rows, as the block would hold them.
    StatisticsSnapshot statistics;
    // The time column of the last row that has one: microseconds since the first reading.
    std::uint64_t lastTime = 0;

    // Readings and out-of-range readings together, as the block's "Total:".
    std::uint64_t total() const { return statistics.count + statistics.overrangeCount; }

    // All zero for a file that cannot be opened or has no title line.
    static LogRowTally count(const std::wstring& path);
    // The same total alone, without the statistics and the times, in one walk (the viewer takes
    // it in slices, LogReadingCount).
    static std::uint64_t countReadings(const std::wstring& path);
};
