/*
 * Builds the texts of a log file, from the statistics section and column titles to the time and
 * number of a sample line, and finds the statistics block again in a file's bytes. The functions
 * keep no state between calls. Figures of the block pass through statisticsField, which gives them
 * one fixed byte length, so a block made later with the same format fits exactly over the earlier
 * one. findStatisticsBlock depends on the title and separator lines that statisticsSection writes,
 * so these must change together.
 */
#include "meter/log/LogFormat.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

#include "meter/core/LogFileKeywords.h"
#include "meter/core/NumberFormatting.h"
#include "meter/core/TextConversion.h"
#include "platform/kernel/Format.h"

using platform::kernel::formatA;
using platform::kernel::formatW;

namespace LogFormat {

namespace {

constexpr std::size_t fieldWidth = 20;
// Room for the longest sample number, "-d.ddde-XXX" (11 characters).
constexpr std::size_t sampleNumberBytes = 16;
constexpr const char* crlf = "\r\n";

// 0.001 W gives 0 and 1 W gives 30; only a positive, finite input has a finite result.
double dbmOfWatts(double watts) { return 10.0 * std::log10(watts * 1000.0); }

void appendLine(std::string& out, const char* key, const std::string& field) {
    out += ';';
    out += key;
    out += field;
    out += crlf;
}

std::string countField(std::uint64_t count) {
    return statisticsField(formatW(L"%llu", static_cast<unsigned long long>(count)));
}

// Counts whole seconds: 3,725,900,000 microseconds give "001:02:05", the last 0.9 s being dropped.
std::string durationField(std::uint64_t microseconds) {
    const std::uint64_t seconds = microseconds / 1000000;
    return statisticsField(formatW(L"%03d:%02d:%02d", static_cast<int>(seconds / 3600 % 100),
                                   static_cast<int>(seconds / 60 % 60),
                                   static_cast<int>(seconds % 60)));
}

}  // namespace

std::string toFileText(const std::wstring& text) { return wideToUtf8(replaceMicroSign(text)); }

// The value is formatted as it comes, without conversion; statisticsBlock converts the limits
// itself for function 1, so a change to that case concerns both places.
std::wstring statisticsText(const StatisticsFormat& format, double value) {
    FormattedNumber number;
    switch (format.mathFunction) {
    case 1:
        number = formatNumberExponentOne(value, format.unit);
        break;
    case 4:
        number = formatFixedNumber(value);
        break;
    default:
        number = formatNumberAuto(value, format.unit);
        break;
    }
    // A figure that is not there (no value was logged yet) leaves its field blank: a unit
    // without its number says nothing.
    return number.value.empty() ? std::wstring() : number.value + number.unit;
}

void appendSampleNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        return;
    }
    // The text of "%.3e": four significant digits rounded as the exact decimal value gives, at
    // least two exponent digits. to_chars with a precision is that conversion without printf's
    // format parsing, which a log of many readings a second would pay for on every line.
    char text[sampleNumberBytes];
    // The error code can go unread because the buffer holds the longest result. to_chars writes no
    // terminating zero, so the length comes from its end pointer. 1234.56 gives "1.235e+03".
    const char* end =
        std::to_chars(std::begin(text), std::end(text), value, std::chars_format::scientific, 3).ptr;
    out.append(text, static_cast<std::size_t>(end - text));
}

void appendTimeColumn(std::string& out, std::uint64_t microseconds) {
    // "%10llu.%06llu": the seconds right-aligned in ten places (all of their digits when they
    // need more), then the microseconds with their leading zeros.
    constexpr std::size_t secondsWidth = 10;
    char seconds[std::numeric_limits<std::uint64_t>::digits10 + 1];
    const auto secondsLength = static_cast<std::size_t>(
        std::to_chars(std::begin(seconds), std::end(seconds), microseconds / 1000000).ptr - seconds);
    if (secondsLength < secondsWidth) out.append(secondsWidth - secondsLength, ' ');
    out.append(seconds, secondsLength);
    char fraction[7] = {'.', '0', '0', '0', '0', '0', '0'};
    // Fills the digits from the right and leaves the zeros in front of them: a rest of 345 sets
    // places 6, 5 and 4 and gives ".000345". The rest is below 1000000, so place never gets down
    // to the point at index 0.
    for (std::uint64_t rest = microseconds % 1000000, place = 6; rest != 0; rest /= 10, --place) {
        fraction[place] = static_cast<char>('0' + rest % 10);
    }
    out.append(fraction, sizeof fraction);
}

// The width counts UTF-8 bytes, not characters, since the block is replaced byte for byte. A text
// that is too long becomes a row of "#" rather than being cut, because a cut number could be read
// as a different value.
std::string statisticsField(const std::wstring& text) {
    std::string field = toFileText(text);
    if (field.size() > fieldWidth) {
        return std::string(fieldWidth, '#');
    }
    field.resize(fieldWidth, ' ');
    return field;
}

std::string statisticsBlock(const StatisticsFormat& format, const StatisticsSnapshot& statistics,
                            std::uint64_t durationMicroseconds) {
    auto valueField = [&](double value) { return statisticsField(statisticsText(format, value)); };
    std::string block;
    // These two lines change the length of the block, so a rewrite needs the same passFailLines as
    // the first writing. For function 1 the limits are held in watts and converted here, while the
    // statistics are printed as given.
    if (format.passFailLines) {
        const bool dbm = format.mathFunction == 1;
        appendLine(block, "Pass/Fail Lower Limit:",
                   valueField(dbm ? dbmOfWatts(format.lowerLimit) : format.lowerLimit));
        appendLine(block, "Pass/Fail Upper Limit:",
                   valueField(dbm ? dbmOfWatts(format.upperLimit) : format.upperLimit));
    }
    appendLine(block, "Min:", valueField(statistics.minimum));
    appendLine(block, "Max:", valueField(statistics.maximum));
    appendLine(block, "Average:", valueField(statistics.mean));
    appendLine(block, "Std.Dev.:", valueField(statistics.standardDeviation));
    appendLine(block, "Overrange:", countField(statistics.overrangeCount));
    // Overrange readings are added to the count: 98 counted and 2 over give 100.
    appendLine(block, "Total:", countField(statistics.count + statistics.overrangeCount));
    appendLine(block, "Duration:", durationField(durationMicroseconds));
    return block;
}

std::string statisticsSection(const StatisticsFormat& format, const StatisticsSnapshot& statistics,
                              std::uint64_t durationMicroseconds) {
    std::string section = crlf;
    section += toFileText(formatW(L";%s %s:%s\r\n", LogFileKeywords::channel, L"A",
                                  LogFileKeywords::statistics));
    section += statisticsBlock(format, statistics, durationMicroseconds);
    section += formatA(";%s\r\n\r\n\r\n", LogFileKeywords::separator);
    return section;
}

std::string columnTitleLine(const LogDescriptor& descriptor) {
    // The flags index the table as 0 or 1. The pair (false, true) picks the 17-character title, as
    // wide as the ten places, point and six digits of appendTimeColumn.
    static const char* const titles[2][2] = {
        {"  Timestamp   ", "    Timestamp    "},
        {"   Timestamp    ", "     Timestamp     "},
    };
    std::string line = titles[descriptor.titleFlag1][descriptor.titleFlag2];
    line += '\t';
    line += descriptor.functionColumn ? formatA(" %s \t  %s      \t", "Channel A", "F(A)")
                                      : formatA(" %s \t", "Channel A");
    if (descriptor.positionColumns) {
        line += " A.X       \t  A.Y        \t  A.Size    \t";
    }
    line += crlf;
    return line;
}

std::string firstSampleLine(const SYSTEMTIME& start, std::int64_t microsecondsAfterStart,
                            const SYSTEMTIME& now) {
    // A reading stamped a little before the start counts as taken at the start.
    const std::uint64_t after = microsecondsAfterStart > 0
                                    ? static_cast<std::uint64_t>(microsecondsAfterStart)
                                    : 0;
    // Adds the elapsed time field by field and carries afterwards. A start at 10:59:59.800 plus
    // 1,300,500 microseconds gives 1100 ms, 60 s, 59 min and 10 h, which the carries turn into
    // 11:00:01.100500.
    std::uint64_t milliseconds = start.wMilliseconds + after / 1000 % 1000;
    std::uint64_t seconds = start.wSecond + after / 1000000 % 60;
    std::uint64_t minutes = start.wMinute + after / 60000000 % 60;
    // The hours are not reduced to a day, so that a value above 23 shows below that midnight has
    // passed.
    std::uint64_t hours = start.wHour + after / 3600000000ULL;
    // One carry is enough, as two parts of at most 999 add up to 1998.
    if (milliseconds > 999) {
        milliseconds -= 1000;
        ++seconds;
    }
    while (seconds > 59) {
        seconds -= 60;
        ++minutes;
    }
    while (minutes > 59) {
        minutes -= 60;
        ++hours;
    }
    std::uint64_t microseconds = after % 1000;
    SYSTEMTIME date = start;
    if (hours > 23) {
        // Past midnight the start date no longer holds: the time of writing stands in.
        date = now;
        hours = now.wHour;
        minutes = now.wMinute;
        seconds = now.wSecond;
        milliseconds = now.wMilliseconds;
        microseconds = 0;
    }
    const double secondsWithFraction = static_cast<double>(seconds) +
                                       static_cast<double>(milliseconds) / 1000.0 +
                                       static_cast<double>(microseconds) / 1000000.0;
    return formatA(";First Pulse Arrived : %02d/%02d/%04d at %02d:%02d:%09.6f\r\n", date.wDay,
                   date.wMonth, date.wYear, static_cast<int>(hours), static_cast<int>(minutes),
                   secondsWithFraction);
}

// Walks the file line by line and gives the byte range from just after the first statistics title
// to the start of the next separator line. There is no result when a separator comes before such a
// title, or when the file ends before the closing separator.
std::optional<BlockPlace> findStatisticsBlock(std::string_view file) {
    const std::string separator = std::string(";") + LogFileKeywords::separator;
    const std::string statistics = toFileText(std::wstring(L":") + LogFileKeywords::statistics);
    std::optional<std::size_t> begin;
    std::size_t position = 0;
    while (position < file.size()) {
        std::size_t end = file.find('\n', position);
        // A last line without a line feed runs to the end of the file; position grows on each
        // pass, so the loop ends.
        end = end == std::string_view::npos ? file.size() : end + 1;
        std::string_view line = file.substr(position, end - position);
        if (line.substr(0, separator.size()) == separator) {
            if (!begin) return std::nullopt;
            return BlockPlace{*begin, position};
        }
        if (!begin) {
            // ";" + "Channel" or "Math", a blank, a name without ":", then ":Statistics".
            for (const wchar_t* kind : {LogFileKeywords::channel, LogFileKeywords::math}) {
                const std::string prefix = ";" + toFileText(kind) + " ";
                if (line.substr(0, prefix.size()) != prefix) continue;
                const std::size_t colon = line.find(':', prefix.size());
                if (colon != std::string_view::npos && colon > prefix.size() &&
                    line.substr(colon, statistics.size()) == statistics) {
                    // The block starts after the title line, which a rewrite therefore leaves as
                    // it is.
                    begin = end;
                }
            }
        }
        position = end;
    }
    return std::nullopt;
}

}  // namespace LogFormat
