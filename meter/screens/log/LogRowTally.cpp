#include "meter/screens/log/LogRowTally.h"

#include <charconv>
#include <cmath>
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
    // The number of a reading, unconverted.
    std::string_view number;

    bool counts() const { return status != missedStatus; }
};

// Past the digits from `at` on.
const char* skipDigits(const char* at, const char* end) {
    while (at != end && static_cast<unsigned char>(*at - '0') < 10) {
        ++at;
    }
    return at;
}

const char* skipSign(const char* at, const char* end) {
    return at != end && (*at == '-' || *at == '+') ? at + 1 : at;
}

// A decimal number at the start of `text` that runs to a blank, a tab or the end (a sign,
// digits with a point among or after them, an exponent): how many characters it takes, none
// where there is no such number. A row's cells are told apart by their form alone; only the
// statistics convert them, so that counting the rows of a long log stays a quick walk.
std::size_t numberLength(std::string_view text) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* at = skipSign(begin, end);
    const char* digits = at;
    at = skipDigits(at, end);
    std::ptrdiff_t count = at - digits;
    if (at != end && *at == '.') {
        digits = at + 1;
        at = skipDigits(digits, end);
        count += at - digits;
    }
    if (count == 0) {
        return 0;
    }
    if (at != end && (*at == 'e' || *at == 'E')) {
        digits = skipSign(at + 1, end);
        at = skipDigits(digits, end);
        if (at == digits) {
            return 0;
        }
    }
    return at == end || *at == ' ' || *at == '\t' ? static_cast<std::size_t>(at - begin) : 0;
}

// A number `numberLength` found.
double numberValue(std::string_view number) {
    if (number.empty()) {
        return 0.0;
    }
    const std::size_t sign = number[0] == '+' ? 1 : 0;
    double value = 0.0;
    std::from_chars(number.data() + sign, number.data() + number.size(), value);
    return value;
}

// The cell after the tab at `tab`. No splitting by pattern here: a long log has millions of rows.
ValueCell valueCell(std::string_view row, std::size_t tab) {
    const std::size_t start = tab == std::string_view::npos ? tab : row.find_first_not_of(' ', tab + 1);
    if (start == std::string_view::npos) {
        return {};
    }
    const std::string_view cell = row.substr(start);
    if (cell.substr(0, overWord.size()) == overWord) {
        return {overrangeStatus, {}};
    }
    const std::size_t length = numberLength(cell);
    return length > 0 ? ValueCell{readingStatus, cell.substr(0, length)} : ValueCell{};
}

// The tab before the value cell: the channel's cell follows the time column's tab, the function's
// the next one.
std::size_t valueTab(std::string_view row, std::size_t timeTab, bool functionColumn) {
    return functionColumn ? row.find('\t', timeTab + 1) : timeTab;
}

// The column title names the function's column "F(A)".
bool hasFunctionColumn(const std::string& title) {
    return title.find("F(") != std::string::npos;
}

// Seconds with six decimals, as the time column holds them; none for anything else.
bool timeColumn(std::string_view row, std::size_t tab, std::uint64_t& microseconds) {
    // The writer pads the column on the left; the tab ends the blanks at the latest.
    const std::size_t start = row.find_first_not_of(' ');
    const std::string_view cell = row.substr(start, tab - start);
    const std::size_t length = numberLength(cell);
    if (length == 0) {
        return false;
    }
    // The file is outside input: a time no run could reach is no time.
    const double seconds = numberValue(cell.substr(0, length));
    if (!(seconds >= 0.0 && seconds < maxSeconds)) {
        return false;
    }
    microseconds = static_cast<std::uint64_t>(std::llround(seconds * 1e6));
    return true;
}

// Calls `onRow(row, tab before the time column's end, value cell)` for every whole row after the
// title line; false where the file has no title line.
template <class OnRow>
bool forEachRow(const std::wstring& path, OnRow onRow) {
    LogLineReader reader(path);
    std::string line;
    if (!skipToTitleLine(reader, line)) {
        return false;
    }
    const bool functionColumn = hasFunctionColumn(line);
    std::string_view row;
    while (reader.readWholeLine(row)) {
        const std::size_t tab = row.find('\t');
        onRow(row, tab, tab == std::string_view::npos ? ValueCell{}
                                                     : valueCell(row, valueTab(row, tab, functionColumn)));
    }
    return true;
}

}  // namespace

LogRowTally LogRowTally::count(const std::wstring& path) {
    LogRowTally tally;
    RunningStatistics statistics;
    forEachRow(path, [&](std::string_view row, std::size_t tab, const ValueCell& cell) {
        ++tally.rows;
        if (tab != std::string_view::npos) {
            timeColumn(row, tab, tally.lastTime);
            statistics.add(numberValue(cell.number), cell.status);
        }
    });
    tally.statistics = statistics.snapshot();
    return tally;
}

std::uint64_t LogRowTally::countReadings(const std::wstring& path) {
    std::uint64_t readings = 0;
    forEachRow(path, [&](std::string_view, std::size_t, const ValueCell& cell) {
        readings += cell.counts() ? 1 : 0;
    });
    return readings;
}
