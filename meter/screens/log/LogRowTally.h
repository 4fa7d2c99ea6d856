#pragma once
// The readings of a log file counted from its rows, for a file whose statistics block still holds
// what the writer put there at the start ("Total:0"): the program stopped during the run and never
// wrote the block. The rows count as the writer counts its statistics: a reading cell that holds a
// number is a reading, "Over" an out-of-range reading (both count in the total), anything else
// ("Missed", "---", a comment) nothing. Only whole rows count: a row that the end of the file cuts
// off before its line feed is none. Main thread; reads the file once, from its start.

#include <cstdint>
#include <string>

struct LogRowTally {
    // Rows after the column title line, of any kind.
    std::uint64_t rows = 0;
    // Readings and out-of-range readings together, as the block's "Total:".
    std::uint64_t total = 0;
    std::uint64_t overrange = 0;
    // The time column of the last row that has one: microseconds since the first reading.
    std::uint64_t lastTime = 0;

    // All zero for a file that cannot be opened or has no title line.
    static LogRowTally count(const std::wstring& path);
};
