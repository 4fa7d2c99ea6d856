/*
 * Finds where the rows of a log begin and turns one row into the fields the viewer shows.
 * skipToTitleLine leaves the reader just behind the title line, so the next line it reads is the
 * first row.
 */
#include "meter/screens/log/LogRow.h"

#include <cstdio>
#include <cstdlib>

#include <boost/regex.hpp>

bool isLogTitleLine(const std::string& line) {
    static const boost::regex titleLine("^ *Timestamp *\\t *");
    return boost::regex_search(line, titleLine);
}

bool skipToTitleLine(LogLineReader& reader, std::string& line) {
    while (reader.readLine(line)) {
        if (isLogTitleLine(line))
            return true;
    }
    return false;
}

std::vector<std::string> splitLogRow(const std::string& line) {
    static const boost::regex blanksAtEnds("^ +| +$");
    static const boost::regex longExponent("(\\d\\.\\d\\d\\de[-+])0(\\d\\d)");
    static const boost::regex separator(" *\\t *");

    std::string text = boost::regex_replace(line, blanksAtEnds, "");
    // A zero must follow the exponent's sign: 1.234e-003 becomes 1.234e-03, while 1.234e+123 stays
    // whole.
    text = boost::regex_replace(text, longExponent, "$1$2");

    std::vector<std::string> fields;
    auto from = text.cbegin();
    boost::smatch match;
    // Two tabs in a row give an empty field between them, which keeps the later columns in their
    // places.
    while (boost::regex_search(from, text.cend(), match, separator)) {
        fields.emplace_back(from, match[0].first);
        from = match[0].second;
    }
    if (from != text.cend()) {
        fields.emplace_back(from, text.cend());
    }
    return fields;
}

std::string formatPositionField(const std::string& field) {
    if (field.empty()) {
        return field;
    }
    char* end = nullptr;
    double value = std::strtod(field.c_str(), &end);
    // strtod must have used the whole field; "1.5 mm" stops early and is returned unchanged.
    if (end != field.c_str() + field.size()) {
        return field;
    }
    // Holds even the largest double, whose "%.2f" has 309 digits before the point.
    char text[400];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string shown = text;
    // A value that rounds to zero reads as zero, without a sign.
    if (shown == "-0.00")
        shown.erase(0, 1);
    return shown;
}
