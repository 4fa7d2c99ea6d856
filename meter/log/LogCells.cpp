/*
 * Turns one reading into the tab-separated cells of its log line. The constructor builds the
 * keyword texts once for the chosen column layout; append then takes such a text or freshly
 * formatted numbers, by status and flags. Either way the cell count is the same, so a reading
 * without a value keeps later columns in place.
 */
#include "meter/log/LogCells.h"

#include "meter/core/LogFileKeywords.h"
#include "meter/log/LogFormat.h"

namespace {

// Tested separately, so a reading can lose its X and Y and keep its size, or the reverse.
constexpr std::uint32_t xyInvalid = 0x8000;
constexpr std::uint32_t sizeInvalid = 0x80000000;

std::string oneCell(const char* keyword) { return std::string("  ") + keyword + " \t"; }

std::string cells(const char* keyword, bool two) {
    return two ? oneCell(keyword) + oneCell(keyword) : oneCell(keyword);
}

// A value that is not finite adds no digits, yet the cell's blanks and TAB still go in.
void appendNumberCell(std::string& line, double value) {
    line += ' ';
    LogFormat::appendSampleNumber(line, value);
    line += " \t";
}

}  // namespace

LogCells::LogCells(bool functionColumn)
    : m_functionColumn(functionColumn),
      m_over(cells(LogFileKeywords::over, functionColumn)),
      m_missed(cells(LogFileKeywords::missed, functionColumn)),
      m_missing(cells(LogFileKeywords::missing, functionColumn)),
      m_missingXy(cells(LogFileKeywords::missing, true)),
      m_missingSize(cells(LogFileKeywords::missing, false)) {}

void LogCells::append(std::string& line, const HeadSample& sample) const {
    appendValues(line, sample);
    if (sample.hasPosition) {
        appendPosition(line, sample);
    }
}

void LogCells::appendValues(std::string& line, const HeadSample& sample) const {
    switch (sample.status) {
    case 0:
        // The channel value goes first, the order in which columnTitleLine names the two columns.
        if (m_functionColumn) appendNumberCell(line, sample.channelValue);
        appendNumberCell(line, sample.value);
        break;
    case 1: case 2: case 3: case 4: case 9: case 10: case 11:
        line += m_over;
        break;
    case 5:
        line += m_missed;
        break;
    default:
        line += m_missing;
        break;
    }
}

void LogCells::appendPosition(std::string& line, const HeadSample& sample) const {
    if (sample.flags & xyInvalid) {
        line += m_missingXy;
    } else {
        appendNumberCell(line, sample.x);
        appendNumberCell(line, sample.y);
    }
    if (sample.flags & sizeInvalid) {
        line += m_missingSize;
    } else {
        appendNumberCell(line, sample.size);
    }
}
