#include "meter/screens/log/LogFilePages.h"

#include <algorithm>

#include "meter/core/TextConversion.h"
#include "meter/screens/log/LogHeaderSearch.h"
#include "meter/screens/log/LogRow.h"
#include "meter/screens/log/LogRowWalk.h"

namespace {

bool isPosition(LogFilePages::Column column) {
    return column == LogFilePages::Column::positionX ||
           column == LogFilePages::Column::positionY ||
           column == LogFilePages::Column::positionSize;
}

}  // namespace

LogFilePages::LogFilePages(const std::wstring& path)
    : m_reader(path),
      m_measuring(findLogHeaderValue(LogHeaderPattern::measuring(), path)),
      m_columns{Column::timeStamp, Column::measuring} {
    if (m_measuring == "Track") {
        m_measuring = "Power";
    }
    std::string line;
    m_titleFound = skipToTitleLine(m_reader, line);
    if (m_titleFound) {
        addColumns(line);
        m_functionCell = LogRowWalk::hasFunctionColumn(line);
    }
    m_pageStarts.push_back({m_reader.position(), 0});
}

void LogFilePages::addColumns(const std::string& titleLine) {
    if (titleLine.find("F(A)") != std::string::npos) {
        m_columns.push_back(Column::function);
    }
    if (titleLine.find("A.X") != std::string::npos) {
        m_columns.push_back(Column::positionX);
        m_columns.push_back(Column::positionY);
        if (titleLine.find("A.Size") != std::string::npos) {
            m_columns.push_back(Column::positionSize);
        }
    }
}

LogFilePages::Page LogFilePages::fillPage() {
    Page page;
    page.columnTexts.resize(m_columns.size());
    const std::uint64_t readingsBefore = m_pageStarts[m_page].readingsBefore;
    std::uint64_t readings = 0;
    std::string line;
    while (page.rows < rowsPerPage && m_reader.readWholeLine(line)) {
        ++page.rows;
        if (LogRowWalk::holdsReading(line, m_functionCell)) {
            ++readings;
        }
        // Every row is a line of every column, so that each field stays beside its row's others:
        // a row with fewer fields (a comment, a blank line, a time stamp alone) leaves the later
        // columns blank there. Fields beyond the last column are not shown.
        std::vector<std::string> fields = splitLogRow(line);
        fields.resize(m_columns.size());
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            const std::string& field =
                isPosition(m_columns[i]) ? formatPositionField(fields[i]) : fields[i];
            page.columnTexts[i] += utf8ToWide(field) + L"\n";
        }
    }
    page.first = readingsBefore + 1;
    page.last = readingsBefore + readings;
    if (page.rows == 0) {
        m_page = 0;
    }
    std::uint64_t next = m_reader.position();
    page.hasNext = m_reader.readWholeLine(line);
    if (page.hasNext) {
        m_reader.seek(next);
        // The next page starts here: it is learnt as the pages are turned one by one.
        if (m_pageStarts.size() == static_cast<std::size_t>(m_page) + 1) {
            m_pageStarts.push_back({next, page.last});
        }
    } else {
        m_pageCount = static_cast<int>(m_pageStarts.size());
    }
    return page;
}

std::optional<LogFilePages::Page> LogFilePages::nextPage() {
    if (!isOpen() || m_page >= m_pageCount - 1) {
        return std::nullopt;
    }
    // A page that was shown learnt where its next one starts; else the start is read ahead.
    if (static_cast<std::size_t>(m_page) + 1 == m_pageStarts.size()) {
        findPageStarts(1);
    }
    if (static_cast<std::size_t>(m_page) + 1 == m_pageStarts.size()) {
        return std::nullopt;
    }
    return showPage(m_page + 1);
}

std::optional<LogFilePages::Page> LogFilePages::previousPage() {
    if (!isOpen() || m_page == 0) {
        return std::nullopt;
    }
    return showPage(m_page - 1);
}

std::optional<LogFilePages::Page> LogFilePages::firstPage() {
    if (!isOpen() || m_page == 0) {
        return std::nullopt;
    }
    return showPage(0);
}

std::optional<LogFilePages::Page> LogFilePages::lastPage() {
    if (!isOpen()) {
        return std::nullopt;
    }
    findPageStarts(std::nullopt);
    return showPage(static_cast<int>(m_pageStarts.size()) - 1);
}

std::optional<LogFilePages::Page> LogFilePages::skipBackward(int pages) {
    if (!isOpen() || m_page == 0) {
        return std::nullopt;
    }
    return showPage(std::max(m_page - pages, 0));
}

std::optional<LogFilePages::Page> LogFilePages::skipForward(int pages) {
    if (!isOpen()) {
        return std::nullopt;
    }
    const int target = m_page + pages;
    const int lastKnown = static_cast<int>(m_pageStarts.size()) - 1;
    if (target > lastKnown && m_pageCount == unknownPageCount) {
        // The starts up to the target's are learnt, and the row after it: the target is then
        // known to be a page, or the end of the file has been seen and the last page is known.
        findPageStarts(target - lastKnown);
    }
    return showPage(std::min(target, static_cast<int>(m_pageStarts.size()) - 1));
}

bool LogFilePages::findEnd(Clock::time_point until) {
    return !isOpen() || m_pageCount != unknownPageCount || findPageStarts(std::nullopt, until);
}

bool LogFilePages::findPageStarts(std::optional<int> limitPages,
                                  std::optional<Clock::time_point> until) {
    m_reader.seek(m_pageStarts.back().position);
    std::uint64_t readings = m_pageStarts.back().readingsBefore;
    int count = 0;
    std::string_view line;
    while (m_reader.readWholeLine(line)) {
        // A row after the last start wanted: that page is one, and nothing more is needed.
        if (limitPages && count == *limitPages * rowsPerPage) {
            return false;
        }
        ++count;
        if (LogRowWalk::holdsReading(line, m_functionCell)) {
            ++readings;
        }
        if (count % rowsPerPage == 0) {
            m_pageStarts.push_back({m_reader.position(), readings});
            if (until && count % (rowsPerPage * pagesPerTimeLook) == 0 && Clock::now() >= *until) {
                return false;
            }
        }
    }
    // A start at the end of the file, where no page begins, is none.
    if (m_pageStarts.size() > 1 && m_pageStarts.back().position == m_reader.position()) {
        m_pageStarts.pop_back();
    }
    m_pageCount = static_cast<int>(m_pageStarts.size());
    return true;
}

LogFilePages::Page LogFilePages::showPage(int page) {
    m_page = page;
    m_reader.seek(m_pageStarts[m_page].position);
    return fillPage();
}
