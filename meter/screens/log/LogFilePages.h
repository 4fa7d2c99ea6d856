#pragma once
// A log file read back page by page for the log file viewer: its columns (time stamp, reading,
// and where the file has them the function value and the beam position), ten data rows per page,
// and the paging. Every row shows, but only those that hold a reading (LogRowWalk::holdsReading,
// the rule of the viewer's total) are numbered: a missed reading, a comment or a garbled line
// stands among them unnumbered. The file is never read whole for a page: the start of every page
// found is remembered with the readings before it, so a page seen before costs one seek and at
// most eleven line reads, and the end of the file is looked for only when a command needs it.
//
// Finding the end of a long log walks every row after the last page start known: it goes a slice
// at a time (findEnd), so that the main loop takes keys, head replies and host commands between
// the slices; every start found stays known, whatever the viewer does between two slices.
//
// The list of page starts never becomes empty: a file without a data row stays on page 0. A row
// that the end of the file cuts off before its line feed (a disk that filled up, a program stopped
// mid-write) is no row. Main thread; the file stays open, shared, while the object lives.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "meter/screens/log/LogLineReader.h"

class LogFilePages {
public:
    static constexpr int rowsPerPage = 10;
    // The page count while the end of the file has not been seen.
    static constexpr int unknownPageCount = 1073741823;
    using Clock = std::chrono::steady_clock;
    // A slice of the walk to the end looks at the time once per this many pages: a log of up to
    // ten thousand rows is walked in one.
    static constexpr int pagesPerTimeLook = 1024;

    enum class Column { timeStamp, measuring, function, positionX, positionY, positionSize };

    struct Page {
        // Rows read, 0 to 10, and the numbers of the first and last reading among them, counted
        // from 1 over the whole file; a page without a reading has `last` one below `first`.
        int rows = 0;
        std::uint64_t first = 0;
        std::uint64_t last = 0;
        // One text per column: a field and a line feed per row.
        std::vector<std::wstring> columnTexts;
        bool hasNext = false;

        std::uint64_t readings() const { return last + 1 - first; }
    };

    // Finds the measuring text and the column title line and stands at the first data row.
    explicit LogFilePages(const std::wstring& path);

    bool isOpen() const { return m_reader.isOpen(); }
    bool titleFound() const { return m_titleFound; }
    // The first word of the file's measuring setting ("Track" reads "Power"), UTF-8.
    const std::string& measuring() const { return m_measuring; }
    const std::vector<Column>& columns() const { return m_columns; }
    int page() const { return m_page; }
    int pageCount() const { return m_pageCount; }
    std::size_t knownPageStarts() const { return m_pageStarts.size(); }

    // The rows from the current read position, as the shown page.
    Page fillPage();

    // Each gives the page now shown, or none when nothing was read: the page did not change, or
    // the file is not open.
    std::optional<Page> nextPage();
    std::optional<Page> previousPage();
    std::optional<Page> firstPage();
    std::optional<Page> lastPage();
    std::optional<Page> skipBackward(int pages);
    std::optional<Page> skipForward(int pages);

    // One slice of the walk to the end of the file, until the end was seen or `until` has passed
    // (looked at every pagesPerTimeLook pages). True once the page count is known, and for a file
    // that is not open: lastPage is then quick.
    bool findEnd(Clock::time_point until);

private:
    struct PageStart {
        std::uint64_t position = 0;
        // The readings on the pages before.
        std::uint64_t readingsBefore = 0;
    };

    void addColumns(const std::string& titleLine);
    // Reads from the last page start known towards the end of the file, adding a page start
    // after every tenth line; with a limit, only until that many starts were added and a line
    // follows the last of them; with a time, only until it has passed at a page's start. At the
    // end a start that points there is removed again and the page count becomes known: true then.
    bool findPageStarts(std::optional<int> limitPages, std::optional<Clock::time_point> until = {});
    Page showPage(int page);

    LogLineReader m_reader;
    std::string m_measuring;
    bool m_titleFound = false;
    std::vector<Column> m_columns;
    bool m_functionCell = false;
    std::vector<PageStart> m_pageStarts;
    int m_page = 0;
    int m_pageCount = unknownPageCount;
};
