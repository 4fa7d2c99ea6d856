#include "meter/screens/log/LogFileDetails.h"

#include "meter/core/TextConversion.h"
#include "meter/log/LogFormat.h"
#include "meter/screens/log/LogHeaderSearch.h"
#include "meter/screens/log/LogRowTally.h"
#include "meter/screens/measurement/MeasurementTexts.h"
#include "meter/screens/measurement/ReadingFormat.h"

namespace {

std::wstring headerValue(const boost::regex& pattern, const std::wstring& path) {
    return utf8ToWide(findLogHeaderValue(pattern, path));
}

// How the writer writes the figures of a log of this unit: "dB" and "dBm" are those of a dBm
// reading, none at all that of a normalized one.
LogFormat::StatisticsFormat formatOfUnit(const std::wstring& unit) {
    LogFormat::StatisticsFormat format;
    format.unit = unit;
    format.mathFunction = unit == L"dB" || unit == L"dBm" ? ReadingFormat::dbm
                          : unit.empty()                  ? ReadingFormat::normalized
                                                          : ReadingFormat::plain;
    return format;
}

// The unit of the figures of a log whose block was never written. Where a figure goes, the block
// of an older log holds its unit alone; a newer one leaves the field blank, and its header tells:
// the dBm and normalize functions, else the unit of the reading.
std::wstring figureUnit(const std::wstring& blockMinimum, const std::wstring& path) {
    if (!blockMinimum.empty()) return blockMinimum;
    if (!headerValue(LogHeaderPattern::dbmFunction(), path).empty()) return L"dBm";
    if (!headerValue(LogHeaderPattern::normalizeFunction(), path).empty()) return {};
    return headerValue(LogHeaderPattern::units(), path);
}

// A figure as the header search finds it in a block the writer wrote: its field up to the first
// blank.
std::wstring figureText(const LogFormat::StatisticsFormat& format, double value) {
    const std::string field = LogFormat::statisticsField(LogFormat::statisticsText(format, value));
    return utf8ToWide(field.substr(0, field.find(' ')));
}

// The writer puts "Total:0" and "Duration:000:00:00" in the block at the start and the counts at
// an orderly end: a block that still reads so was cut short, not edited, whatever rows follow it.
bool blockOfTheStart(const std::wstring& total, const std::wstring& duration) {
    return total == L"0" && (duration.empty() || duration == L"000:00:00");
}

}  // namespace

LogFileDetails LogFileDetails::read(const std::wstring& path) {
    LogFileDetails details;
    details.logged = headerValue(LogHeaderPattern::logged(), path);
    details.minimum = headerValue(LogHeaderPattern::minimum(), path);
    details.maximum = headerValue(LogHeaderPattern::maximum(), path);
    details.average = headerValue(LogHeaderPattern::average(), path);
    details.deviation = headerValue(LogHeaderPattern::deviation(), path);
    details.overrange = headerValue(LogHeaderPattern::overrange(), path);
    details.total = headerValue(LogHeaderPattern::total(), path);
    details.duration = headerValue(LogHeaderPattern::duration(), path);
    details.countRowsOfACutFile(path);
    return details;
}

bool LogFileDetails::isLog() const {
    for (const std::wstring* value :
         {&logged, &minimum, &maximum, &average, &deviation, &overrange, &total, &duration}) {
        if (!value->empty())
            return true;
    }
    return false;
}

LogFileDetails::CountedTotal LogFileDetails::countTotal(const std::wstring& path) {
    return totalOf(LogRowTally::countReadings(path), path);
}

LogFileDetails::CountedTotal LogFileDetails::totalOf(std::uint64_t readings, const std::wstring& path) {
    CountedTotal total{std::to_wstring(readings), headerValue(LogHeaderPattern::total(), path)};
    if (total.stated == total.counted ||
        blockOfTheStart(total.stated, headerValue(LogHeaderPattern::duration(), path))) {
        total.stated.clear();
    }
    return total;
}

void LogFileDetails::countRowsOfACutFile(const std::wstring& path) {
    if (!blockOfTheStart(total, duration)) {
        return;
    }
    const LogRowTally tally = LogRowTally::count(path);
    if (tally.rows == 0) {
        return;
    }
    total = std::to_wstring(tally.total());
    overrange = std::to_wstring(tally.statistics.overrangeCount);
    duration = formatElapsedTime(tally.lastTime);
    const LogFormat::StatisticsFormat format = formatOfUnit(figureUnit(minimum, path));
    minimum = figureText(format, tally.statistics.minimum);
    maximum = figureText(format, tally.statistics.maximum);
    average = figureText(format, tally.statistics.mean);
    deviation = figureText(format, tally.statistics.standardDeviation);
}
