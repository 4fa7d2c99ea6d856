#pragma once
// The pieces of a measurement log file that the writer builds: the statistics block, the column
// title, the first-reading line, the time column and the sample numbers, and the search for the
// statistics block when a log is closed. The log screens read the files back, so every byte
// counts. Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "meter/log/LogDescriptor.h"
#include "meter/statistics/StatisticsSnapshot.h"
#include "platform/kernel/Time.h"

namespace LogFormat {

// A wide text as the file holds it: every micro sign written as "u", then UTF-8.
std::string toFileText(const std::wstring& text);

// Four significant digits, "d.ddde+XX" with a "-" in front of negative values; nothing for a
// value without digits (infinity, NaN).
void appendSampleNumber(std::string& out, double value);
// Microseconds as seconds, ".", six digits, right-aligned to 17 characters.
void appendTimeColumn(std::string& out, std::uint64_t microseconds);

// How the statistics values are written; fixed when the log starts.
struct StatisticsFormat {
    // The math function code: 1 dBm, 4 normalized (no unit), other codes plain readings.
    std::int32_t mathFunction = 0;
    std::wstring unit;
    // The pass/fail limit lines, with the limits in watts.
    bool passFailLines = false;
    double lowerLimit = 0.0;
    double upperLimit = 0.0;
};

// The display text of a statistics value: its figure and its unit, as the format writes it; empty
// for a value that is not there (not-a-number).
std::wstring statisticsText(const StatisticsFormat& format, double value);
// A display text filled with blanks to exactly 20 bytes; a longer one becomes twenty "#".
std::string statisticsField(const std::wstring& displayText);
// The block lines from the limits to the duration.
std::string statisticsBlock(const StatisticsFormat& format, const StatisticsSnapshot& statistics,
                            std::uint64_t durationMicroseconds);
// What follows the header when a log starts: an empty line, the statistics title, the block and
// the separator with two empty lines.
std::string statisticsSection(const StatisticsFormat& format, const StatisticsSnapshot& statistics,
                              std::uint64_t durationMicroseconds);

// The column titles of the sample lines, with CR LF.
std::string columnTitleLine(const LogDescriptor& descriptor);

// When the first reading was taken: the local time at the start plus the time the reading came
// after it. `now` is taken instead when that would run past midnight.
std::string firstSampleLine(const SYSTEMTIME& start, std::int64_t microsecondsAfterStart,
                            const SYSTEMTIME& now);

// Where the statistics block of a file lies: from the end of its title line to the start of the
// separator line. Empty when the file has no such title before its separator.
struct BlockPlace {
    std::size_t begin;
    std::size_t end;
};
std::optional<BlockPlace> findStatisticsBlock(std::string_view file);

}  // namespace LogFormat
