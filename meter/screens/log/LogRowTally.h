#pragma once
// The readings of a log file counted from its rows: the viewer's total, which trusts no block, and
// the figures of a file whose statistics block still holds what the writer put there at the start
// ("Total:0"): the program stopped during the run and never wrote the block. The rows feed the
// statistics as the writer feeds those of its block: a value
// cell that holds a number is a reading, "Over" an out-of-range reading (both count in the total),
// anything else ("Missed", "---", a comment) nothing. The value cell is the function's where the
// file has that column, else the channel's. Only whole rows count: a row that the end of the file
// cuts off before its line feed is none. Main thread; reads the file once, from its start.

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
    // The same total alone, without the statistics and the times: the viewer's, a quick walk
    // that converts no number.
    static std::uint64_t countReadings(const std::wstring& path);
};
