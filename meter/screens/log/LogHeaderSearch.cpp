/*
 * Each lookup opens the file anew and scans from its first byte, keeping no state between calls,
 * so reading several values costs one scan each. Only the compiled patterns are shared.
 */
#include "meter/screens/log/LogHeaderSearch.h"

#include "meter/core/LogFileKeywords.h"
#include "meter/screens/log/LogLineReader.h"

namespace LogHeaderPattern {

// The function-local static compiles the expression on the first call; later calls return the same
// object.
#define LOG_HEADER_PATTERN(name, text)          \
    const boost::regex& name() {                \
        static const boost::regex pattern(text); \
        return pattern;                         \
    }

// (.+) keeps blanks inside the value, while the \S+ of the others stops at the first one:
// ";Min:1.25 mW" yields "1.25", and a blank right after the colon is no match.
LOG_HEADER_PATTERN(logged, "^;Logged:(.+)")
LOG_HEADER_PATTERN(minimum, "^;Min:(\\S+)")
LOG_HEADER_PATTERN(maximum, "^;Max:(\\S+)")
LOG_HEADER_PATTERN(average, "^;Average:(\\S+)")
LOG_HEADER_PATTERN(deviation, "^;Std.Dev.:(\\S+)")
LOG_HEADER_PATTERN(overrange, "^;Overrange:(\\S+)")
LOG_HEADER_PATTERN(total, "^;Total:(\\S+)")
LOG_HEADER_PATTERN(duration, "^;Duration:(\\S+)")
LOG_HEADER_PATTERN(measuring, "^;Settings:Measuring:(\\S+)")
LOG_HEADER_PATTERN(units, "^;Units:(\\S+)")
LOG_HEADER_PATTERN(dbmFunction, "^;Functions:(dBm):on")
LOG_HEADER_PATTERN(normalizeFunction, "^;Functions:(Normalize):")

#undef LOG_HEADER_PATTERN

}  // namespace LogHeaderPattern

namespace {

constexpr int maxHeaderLines = 300;

}  // namespace

std::string findLogHeaderValue(const boost::regex& pattern, const std::wstring& path) {
    const std::string headerEnd = std::string(";") + LogFileKeywords::separator;
    LogLineReader reader(path);
    std::string line;
    boost::smatch match;
    for (int searched = 0; searched < maxHeaderLines && reader.readLine(line); ++searched) {
        // Stopping here keeps a comment row among the data from being taken for a header line.
        if (line == headerEnd) {
            break;
        }
        if (boost::regex_search(line, match, pattern)) {
            return match[1].str();
        }
    }
    return {};
}
