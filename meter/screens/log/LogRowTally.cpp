#include "meter/screens/log/LogRowTally.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "meter/core/LogFileKeywords.h"
#include "meter/screens/log/LogLineReader.h"
#include "meter/screens/log/LogRow.h"
#include "meter/statistics/RunningStatistics.h"

namespace {

constexpr double maxSeconds = 1e12;

// The statuses the statistics take a cell for: a reading, one out of range, and one that counts
// nowhere (a missed reading).
constexpr std::int32_t readingStatus = 0;
constexpr std::int32_t overrangeStatus = 2;
constexpr std::int32_t missedStatus = 5;

// The writer's over-range word without the blanks it is padded with.
constexpr std::string_view overWord = std::string_view(LogFileKeywords::over).substr(0, 4);

// A value cell as the writer filled it: a sample number, or a status word behind two blanks.
struct ValueCell {
    std::int32_t status = missedStatus;
    double value = 0.0;
};

// The cell after the tab at `tab`. No splitting by pattern here: a long log has millions of rows.
ValueCell valueCell(const std::string& row, std::size_t tab) {
    const std::size_t start = tab == std::string::npos ? tab : row.find_first_not_of(' ', tab + 1);
    if (start == std::string::npos) {
        return {};
    }
    if (row.compare(start, overWord.size(), overWord) == 0) {
        return {overrangeStatus, 0.0};
    }
    const char* text = row.c_str() + start;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end != text && (*end == ' ' || *end == '\t' || *end == '\0')) {
        return {readingStatus, value};
    }
    return {};
}

// The tab before the value cell: the channel's cell follows the time column's tab, the function's
// the next one.
std::size_t valueTab(const std::string& row, std::size_t timeTab, bool functionColumn) {
    return functionColumn ? row.find('\t', timeTab + 1) : timeTab;
}

// The column title names the function's column "F(A)".
bool hasFunctionColumn(const std::string& title) {
    return title.find("F(") != std::string::npos;
}

// Seconds with six decimals, as the time column holds them; none for anything else.
bool timeColumn(const std::string& row, std::size_t tab, std::uint64_t& microseconds) {
    const char* text = row.c_str();
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    // The file is outside input: a time no run could reach is no time.
    if (end == text || static_cast<std::size_t>(end - text) > tab ||
        !(seconds >= 0.0 && seconds < maxSeconds)) {
        return false;
    }
    microseconds = static_cast<std::uint64_t>(std::llround(seconds * 1e6));
    return true;
}

}  // namespace

LogRowTally LogRowTally::count(const std::wstring& path) {
    LogRowTally tally;
    LogLineReader reader(path);
    std::string line;
    if (!skipToTitleLine(reader, line)) {
        return tally;
    }
    const bool functionColumn = hasFunctionColumn(line);
    RunningStatistics statistics;
    while (reader.readWholeLine(line)) {
        ++tally.rows;
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            continue;
        }
        timeColumn(line, tab, tally.lastTime);
        const ValueCell cell = valueCell(line, valueTab(line, tab, functionColumn));
        statistics.add(cell.value, cell.status);
    }
    tally.statistics = statistics.snapshot();
    return tally;
}
