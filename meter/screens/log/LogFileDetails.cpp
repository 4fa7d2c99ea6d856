#include "meter/screens/log/LogFileDetails.h"

#include "meter/core/TextConversion.h"
#include "meter/screens/log/LogHeaderSearch.h"

LogFileDetails LogFileDetails::read(const std::wstring& path) {
    auto value = [&](const boost::regex& pattern) {
        return utf8ToWide(findLogHeaderValue(pattern, path));
    };
    LogFileDetails details;
    details.logged = value(LogHeaderPattern::logged());
    details.minimum = value(LogHeaderPattern::minimum());
    details.maximum = value(LogHeaderPattern::maximum());
    details.average = value(LogHeaderPattern::average());
    details.deviation = value(LogHeaderPattern::deviation());
    details.overrange = value(LogHeaderPattern::overrange());
    details.total = value(LogHeaderPattern::total());
    details.duration = value(LogHeaderPattern::duration());
    return details;
}
