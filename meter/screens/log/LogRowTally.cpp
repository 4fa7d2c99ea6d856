#include "meter/screens/log/LogRowTally.h"

#include <cmath>
#include <string_view>

#include "meter/screens/log/LogReadingCount.h"
#include "meter/screens/log/LogRowWalk.h"
#include "meter/statistics/RunningStatistics.h"

namespace {

constexpr double maxSeconds = 1e12;

// Seconds with six decimals, as the time column holds them; none for anything else.
bool timeColumn(std::string_view row, std::size_t tab, std::uint64_t& microseconds) {
    // The writer pads the column on the left; the tab ends the blanks at the latest.
    const std::size_t start = row.find_first_not_of(' ');
    const std::string_view cell = row.substr(start, tab - start);
    const std::size_t length = logNumberLength(cell);
    if (length == 0) {
        return false;
    }
    // The file is outside input: a time no run could reach is no time.
    const double seconds = logNumberValue(cell.substr(0, length));
    if (!(seconds >= 0.0 && seconds < maxSeconds)) {
        return false;
    }
    microseconds = static_cast<std::uint64_t>(std::llround(seconds * 1e6));
    return true;
}

}  // namespace

LogRowTally LogRowTally::count(const std::wstring& path) {
    LogRowTally tally;
    RunningStatistics statistics;
    LogRowWalk walk(path);
    LogRowWalk::Row row;
    while (walk.next(row)) {
        ++tally.rows;
        if (row.timeTab != std::string_view::npos) {
            timeColumn(row.text, row.timeTab, tally.lastTime);
            statistics.add(logNumberValue(row.value.number), row.value.status);
        }
    }
    tally.statistics = statistics.snapshot();
    return tally;
}

std::uint64_t LogRowTally::countReadings(const std::wstring& path) {
    LogReadingCount count(path);
    while (!count.advance(LogReadingCount::Clock::time_point::max())) {
    }
    return count.readings();
}
