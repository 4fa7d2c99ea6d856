#pragma once
// The whole rows of a log file after its column title line, read one at a time: a row's text,
// where its time column ends and its value cell as the writer filled it (a sample number, or a
// status word behind two blanks). The value cell is the function's where the file has that
// column, else the channel's. A row that the end of the file cuts off before its line feed is
// none. The cells are told apart by their form alone and nothing is converted, so that walking
// the rows of a long log stays quick. Main thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "meter/screens/log/LogLineReader.h"

class LogRowWalk {
public:
    // The statuses the statistics take a cell for: a reading, one out of range, and one that
    // counts nowhere (a missed reading, "---", a comment).
    static constexpr std::int32_t readingStatus = 0;
    static constexpr std::int32_t overrangeStatus = 2;
    static constexpr std::int32_t missedStatus = 5;

    struct ValueCell {
        std::int32_t status = missedStatus;
        // The number of a reading, unconverted.
        std::string_view number;

        bool counts() const { return status != missedStatus; }
    };
    struct Row {
        // Valid until the next call of next.
        std::string_view text;
        // The tab that ends the time column; npos for a row without one.
        std::size_t timeTab = std::string_view::npos;
        ValueCell value;
    };

    // A file that cannot be opened, or has no title line, has no rows.
    explicit LogRowWalk(const std::wstring& path);

    // Whether a column title line names the function's column, whose cell is then the value cell.
    static bool hasFunctionColumn(const std::string& title);
    // Whether `row` holds a reading (an out-of-range one too), as the walk tells its value cell:
    // the one rule by which the viewer's total and its page titles count.
    static bool holdsReading(std::string_view row, bool functionColumn);

    bool hasTitle() const { return m_hasTitle; }
    // The next whole row; false once there is none.
    bool next(Row& row);

private:
    LogLineReader m_reader;
    bool m_hasTitle = false;
    bool m_functionColumn = false;
};

// A decimal number at the start of `text` that runs to a blank, a tab or the end (a sign, digits
// with a point among or after them, an exponent): how many characters it takes, none where there
// is no such number.
std::size_t logNumberLength(std::string_view text);
// A number that logNumberLength found, converted.
double logNumberValue(std::string_view number);
