#include "meter/screens/log/LogRowTally.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "meter/core/LogFileKeywords.h"
#include "meter/screens/log/LogLineReader.h"
#include "meter/screens/log/LogRow.h"

namespace {

enum class Cell { none, reading, overrange };

constexpr double maxSeconds = 1e12;

// The writer's over-range word without the blanks it is padded with.
constexpr std::string_view overWord = std::string_view(LogFileKeywords::over).substr(0, 4);

// The first cell after the time column, as the writer filled it: a sample number, or a status word
// behind two blanks. No splitting by pattern here: a long log has millions of rows.
Cell readingCell(const std::string& row, std::size_t tab) {
    const std::size_t start = row.find_first_not_of(' ', tab + 1);
    if (start == std::string::npos) {
        return Cell::none;
    }
    if (row.compare(start, overWord.size(), overWord) == 0) {
        return Cell::overrange;
    }
    const char* text = row.c_str() + start;
    char* end = nullptr;
    std::strtod(text, &end);
    return end != text && (*end == ' ' || *end == '\t' || *end == '\0') ? Cell::reading
                                                                        : Cell::none;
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
    skipToTitleLine(reader, line);
    while (reader.readWholeLine(line)) {
        ++tally.rows;
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            continue;
        }
        timeColumn(line, tab, tally.lastTime);
        switch (readingCell(line, tab)) {
            case Cell::reading:
                ++tally.total;
                break;
            case Cell::overrange:
                ++tally.total;
                ++tally.overrange;
                break;
            case Cell::none:
                break;
        }
    }
    return tally;
}
