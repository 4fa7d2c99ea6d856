#include "meter/screens/log/LogRowWalk.h"

#include <charconv>

#include "meter/core/LogFileKeywords.h"
#include "meter/screens/log/LogRow.h"

namespace {

// The writer's over-range word without the blanks it is padded with.
constexpr std::string_view overWord = std::string_view(LogFileKeywords::over).substr(0, 4);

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

// The cell after the tab at `tab`. No splitting by pattern here: a long log has millions of rows.
LogRowWalk::ValueCell valueCell(std::string_view row, std::size_t tab) {
    const std::size_t start = tab == std::string_view::npos ? tab : row.find_first_not_of(' ', tab + 1);
    if (start == std::string_view::npos) {
        return {};
    }
    const std::string_view cell = row.substr(start);
    if (cell.substr(0, overWord.size()) == overWord) {
        return {LogRowWalk::overrangeStatus, {}};
    }
    const std::size_t length = logNumberLength(cell);
    return length > 0 ? LogRowWalk::ValueCell{LogRowWalk::readingStatus, cell.substr(0, length)}
                      : LogRowWalk::ValueCell{};
}

// The value cell of a row whose time column ends at `timeTab`.
LogRowWalk::ValueCell valueCellOf(std::string_view row, std::size_t timeTab, bool functionColumn) {
    if (timeTab == std::string_view::npos) {
        return {};
    }
    // The channel's cell follows the time column's tab, the function's the next one.
    return valueCell(row, functionColumn ? row.find('\t', timeTab + 1) : timeTab);
}

}  // namespace

// The column title names the function's column "F(A)".
bool LogRowWalk::hasFunctionColumn(const std::string& title) {
    return title.find("F(") != std::string::npos;
}

bool LogRowWalk::holdsReading(std::string_view row, bool functionColumn) {
    return valueCellOf(row, row.find('\t'), functionColumn).counts();
}

std::size_t logNumberLength(std::string_view text) {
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

double logNumberValue(std::string_view number) {
    if (number.empty()) {
        return 0.0;
    }
    const std::size_t sign = number[0] == '+' ? 1 : 0;
    double value = 0.0;
    std::from_chars(number.data() + sign, number.data() + number.size(), value);
    return value;
}

LogRowWalk::LogRowWalk(const std::wstring& path) : m_reader(path) {
    std::string title;
    m_hasTitle = skipToTitleLine(m_reader, title);
    m_functionColumn = m_hasTitle && hasFunctionColumn(title);
}

bool LogRowWalk::next(Row& row) {
    if (!m_hasTitle || !m_reader.readWholeLine(row.text)) {
        return false;
    }
    row.timeTab = row.text.find('\t');
    row.value = valueCellOf(row.text, row.timeTab, m_functionColumn);
    return true;
}
