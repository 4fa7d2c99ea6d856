/*
 * Checks how a log file is read at three levels: as lines, as the values of its header and
 * summary, and as rows whose cells are counted as readings. The tests write small or deliberately
 * awkward files to a LogDisk, then compare what the readers return with values worked out by hand
 * or with a second reader's walk over the same file. Much of the weight lies on files that stop in
 * mid-row, where totals and figures have to come from the rows instead of the summary block. The
 * cases that count in slices compare their sum with a single uninterrupted walk.
 */
#include <gtest/gtest.h>

#include "LogFileFixtures.h"
#include "meter/screens/log/LogFileDetails.h"
#include "meter/screens/log/LogHeaderSearch.h"
#include "meter/screens/log/LogLineReader.h"
#include "meter/screens/log/LogRow.h"
#include "meter/screens/log/LogReadingCount.h"
#include "meter/screens/log/LogRowTally.h"

namespace {

using logfixtures::LogDisk;

// Drains the reader with readLine, so a last line that has no line feed is part of the result.
// Tests about cut lines call readWholeLine themselves instead.
std::vector<std::string> allLines(const std::wstring& path) {
    LogLineReader reader(path);
    std::vector<std::string> lines;
    std::string line;
    while (reader.readLine(line)) lines.push_back(line);
    return lines;
}

// A carriage return is dropped just where a line feed follows it: the one inside "three\rfour"
// stays in the text. A line feed at the very end of the file opens no further empty line, so
// "only\r\n" is one line.
TEST(LogLineReader, LinesEndAtLineFeedsWithoutTheirCarriageReturn) {
    LogDisk disk;
    std::wstring path = disk.write("a.txt", "one\r\ntwo\n\r\nthree\rfour\r\nlast");
    EXPECT_EQ(allLines(path),
              (std::vector<std::string>{"one", "two", "", "three\rfour", "last"}));
    EXPECT_EQ(allLines(disk.write("b.txt", "only\r\n")), std::vector<std::string>{"only"});
    EXPECT_TRUE(allLines(disk.write("c.txt", "")).empty());
}

// The excess of 100000 bytes has to be consumed up to its line feed. If the reader merely stopped
// at the limit, the leftover x's would come back as further lines and the count would not be 2.
TEST(LogLineReader, AnOverlongLineKeepsItsStartAndSkipsTheRest) {
    LogDisk disk;
    std::string longLine(LogLineReader::maxLineBytes + 100000, 'x');
    // Marks the front without changing the length, so the check can tell the kept start from a
    // kept tail.
    longLine.replace(0, 5, "start");
    std::wstring path = disk.write("long.txt", longLine + "\r\nnext\r\n");
    std::vector<std::string> lines = allLines(path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), LogLineReader::maxLineBytes);
    EXPECT_EQ(lines[0].substr(0, 5), "start");
    EXPECT_EQ(lines[1], "next");
    // A file with no line end at all reads as one bounded line.
    EXPECT_EQ(allLines(disk.write("flat.txt", std::string(300000, 'y')))[0].size(),
              LogLineReader::maxLineBytes);
}

TEST(LogLineReader, PositionsCanBeRevisited) {
    LogDisk disk;
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\r\n";
    LogLineReader reader(disk.write("many.txt", text));
    std::string line;
    std::uint64_t early = 0;
    std::uint64_t late = 0;
    for (int i = 0; i < 15000; ++i) {
        if (i == 3) early = reader.position();
        if (i == 14000) late = reader.position();
        reader.readLine(line);
    }
    // Goes far back first and then far forward again, so both directions of a seek away from the
    // current place are covered. The seek to the file's size afterwards must read as the end.
    reader.seek(early);
    ASSERT_TRUE(reader.readLine(line));
    EXPECT_EQ(line, "line 3");
    reader.seek(late);
    ASSERT_TRUE(reader.readLine(line));
    EXPECT_EQ(line, "line 14000");
    reader.seek(text.size());
    EXPECT_FALSE(reader.readLine(line));
}

// A walk over every row reads views of the buffer where it can: what it reads is what the copying
// read gives, across the buffer's ends, for an overlong line, and for a last line the end of the
// file cuts off (which neither gives).
TEST(LogLineReader, AViewedLineIsTheCopiedOne) {
    LogDisk disk;
    std::string text;
    // Line lengths run from 0 to 96 and start over, with a mix of both line ends, so line ends
    // fall at many different offsets. Every 97th line is empty.
    for (int i = 0; text.size() < 300 * 1024; ++i) {
        text += std::string(static_cast<std::size_t>(i % 97), 'a' + static_cast<char>(i % 26)) +
                (i % 3 == 0 ? "\r\n" : "\n");
        // One line exceeds the limit by 10 bytes and the next stays one byte under it. With its
        // carriage return the second is exactly maxLineBytes long before the line feed, the edge
        // where a carriage return could be miscounted as text.
        if (i == 2000) text += std::string(LogLineReader::maxLineBytes + 10, 'L') + "\r\n";
        if (i == 2001) text += std::string(LogLineReader::maxLineBytes - 1, 'M') + "\r\n";
    }
    // The cut piece is added to the file but not to the text, so text.size() is the offset where
    // the cut line starts.
    const std::wstring path = disk.write("views.txt", text + "cut");
    LogLineReader copying(path);
    LogLineReader viewing(path);
    std::string copied;
    std::string_view viewed;
    std::size_t lines = 0;
    // Both readers move in lockstep, and the view is compared before the next read because it
    // points into the reader's buffer. Comparing positions as well catches a reader that returns
    // the right text but steps on by the wrong amount.
    while (copying.readWholeLine(copied)) {
        ASSERT_TRUE(viewing.readWholeLine(viewed)) << "line " << lines;
        ASSERT_EQ(viewed, copied) << "line " << lines;
        ASSERT_EQ(viewing.position(), copying.position()) << "line " << lines;
        ++lines;
    }
    EXPECT_FALSE(viewing.readWholeLine(viewed));
    EXPECT_EQ(viewing.position(), text.size()) << "the cut line stays to be read";
    EXPECT_GT(lines, 5000u);
}

TEST(LogLineReader, AFileThatCannotBeOpenedReadsAsEmpty) {
    LogDisk disk;
    LogLineReader reader(LogDisk::path(L"missing.txt"));
    // Starts non-empty so that the last check proves a failed read clears the string, rather than
    // leaving the previous line in it.
    std::string line = "x";
    EXPECT_FALSE(reader.isOpen());
    EXPECT_FALSE(reader.readLine(line));
    EXPECT_EQ(line, "");
}

TEST(LogHeaderSearch, FindsEachValueOfTheHeaderAndSummary) {
    LogDisk disk;
    std::wstring path = disk.write("log.txt", logfixtures::logText(3));
    // The pairs hold the addresses of the patterns, which the accessors return by reference, so no
    // regex is copied.
    const std::pair<const boost::regex*, std::string> cases[] = {
        {&LogHeaderPattern::logged(), "05/03/2013 at 14:07:09"},
        {&LogHeaderPattern::minimum(), "1.000mW"},
        {&LogHeaderPattern::maximum(), "25.00mW"},
        {&LogHeaderPattern::average(), "13.00mW"},
        {&LogHeaderPattern::deviation(), "7.360mW"},
        {&LogHeaderPattern::overrange(), "2"},
        {&LogHeaderPattern::total(), "3"},
        {&LogHeaderPattern::duration(), "000:00:25"},
        {&LogHeaderPattern::measuring(), "Power"},
    };
    for (const auto& [pattern, value] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(findLogHeaderValue(*pattern, path), value);
    }
}

TEST(LogHeaderSearch, StopsAtTheSeparatorAndAfterThreeHundredLines) {
    LogDisk disk;
    std::wstring afterSeparator =
        disk.write("after.txt", ";--------------------\r\n;Total:12          \r\n");
    EXPECT_EQ(findLogHeaderValue(LogHeaderPattern::total(), afterSeparator), "");
    std::string text;
    for (int i = 0; i < 299; ++i) text += ";Notes:\r\n";
    EXPECT_EQ(findLogHeaderValue(LogHeaderPattern::total(),
                                 disk.write("299.txt", text + ";Total:7\r\n")),
              "7");
    EXPECT_EQ(findLogHeaderValue(LogHeaderPattern::total(),
                                 disk.write("300.txt", text + ";x\r\n;Total:7\r\n")),
              "");
    EXPECT_EQ(findLogHeaderValue(LogHeaderPattern::logged(), LogDisk::path(L"none.txt")), "");
    // "Pulsed Power" gives its first word.
    EXPECT_EQ(findLogHeaderValue(LogHeaderPattern::measuring(),
                                 disk.write("pp.txt", logfixtures::header("Pulsed Power"))),
              "Pulsed");
}

TEST(LogFileDetails, TheSummaryAsWideTexts) {
    LogDisk disk;
    std::string text = logfixtures::logText(3);
    // The replacement is also 7 characters long, so nothing after it shifts. A lone 0xb5 byte is
    // not valid UTF-8 and comes out as a question mark in the wide text.
    text.replace(text.find("1.000mW"), 7, "1.000\xb5W");
    LogFileDetails details = LogFileDetails::read(disk.write("log.txt", text));
    EXPECT_EQ(details.logged, L"05/03/2013 at 14:07:09");
    EXPECT_EQ(details.minimum, L"1.000?W");
    EXPECT_EQ(details.maximum, L"25.00mW");
    EXPECT_EQ(details.average, L"13.00mW");
    EXPECT_EQ(details.deviation, L"7.360mW");
    EXPECT_EQ(details.overrange, L"2");
    EXPECT_EQ(details.total, L"3");
    EXPECT_EQ(details.duration, L"000:00:25");
    EXPECT_EQ(LogFileDetails::read(LogDisk::path(L"none.txt")).total, L"");
}

// A file cut short during its run (its block still reads "Total:0"): the counts, the duration
// and the figures come from its whole rows, as the writer would have written them.
TEST(LogFileDetails, AFileCutShortCountsItsWholeRows) {
    LogDisk disk;
    LogFileDetails details = LogFileDetails::read(disk.write("cut.txt", logfixtures::cutLogText()));
    EXPECT_EQ(details.total, L"25")
        << "23 readings and 2 over range; the missed one counts nowhere";
    EXPECT_EQ(details.overrange, L"2");
    // Part seconds are dropped, not rounded: 6.5 s reads as 6.
    EXPECT_EQ(details.duration, L"000:00:06") << "the time of the last whole row, 6.5 s";
    EXPECT_EQ(details.minimum, L"1.000mW");
    EXPECT_EQ(details.maximum, L"26.00mW");
    // The readings are 1 to 26 mW without the missed row and the two over range: they add up to
    // 321 mW, and 321 / 23 = 13.96.
    EXPECT_EQ(details.average, L"13.96mW");
    // This is the sample deviation, which divides by one less than the number of readings, here
    // 22. Dividing by 23 would give 7.721mW.
    EXPECT_EQ(details.deviation, L"7.894mW");
    EXPECT_EQ(details.logged, L"05/03/2013 at 14:07:09");
    const LogFileDetails::CountedTotal cutTotal = LogFileDetails::countTotal(LogDisk::path(L"cut.txt"));
    EXPECT_EQ(cutTotal.counted, L"25");
    EXPECT_EQ(cutTotal.stated, L"") << "the block the writer left at the start is no other count";

    // A run stopped before its first reading keeps its zero.
    std::wstring empty = disk.write("empty.txt", logfixtures::unfinishedHeader());
    // A file with a header and no rows gives a zero, unlike a file that cannot be opened, whose
    // total is an empty text.
    EXPECT_EQ(LogFileDetails::read(empty).total, L"0");
    EXPECT_EQ(LogFileDetails::read(empty).duration, L"000:00:00");
    // A finished file's block holds the counts.
    const LogFileDetails::CountedTotal doneTotal =
        LogFileDetails::countTotal(disk.write("done.txt", logfixtures::logText(3)));
    EXPECT_EQ(doneTotal.counted, L"3");
    EXPECT_EQ(doneTotal.stated, L"") << "the block agrees with the rows";
}

// What a row's value cell holds decides whether it counts: a decimal number is a reading, "Over"
// one out of range, anything else nothing. The viewer's count and the statistics of a file cut
// short agree on every cell.
TEST(LogRowTally, ACellCountsWhereItHoldsADecimalNumberOrOver) {
    const struct {
        const char* cell;
        bool counts;
    } cases[] = {
        {" 1.000e-03 ", true}, {" -2.5E+02 ", true}, {" +7 ", true}, {" .5 ", true},
        {" 3. ", true},        {" 12", true},        {"  Over       ", true},
        {"  Missed     ", false}, {" --- ", false},  {" ", false},      {" 1.0x ", false},
        {" e5 ", false},       {" 1e ", false},      {" 1e+ ", false},  {" . ", false},
        {" - ", false},        {" nan ", false},     {" 0x1p3 ", false},
    };
    LogDisk disk;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        // The second row is a sound reading, so the total is 2 or 1 depending on the cell alone,
        // and the walk is seen to go on past a cell that does not count. Its time of 0.5 s is the
        // 500000 expected below, in millionths of a second.
        const std::wstring path = disk.write(
            "cell.txt", logfixtures::unfinishedHeader() + logfixtures::titleLine() +
                            "         0.250000\t" + c.cell + "\t\r\n" + logfixtures::row(2));
        const LogRowTally tally = LogRowTally::count(path);
        EXPECT_EQ(tally.rows, 2u);
        EXPECT_EQ(tally.total(), c.counts ? 2u : 1u);
        EXPECT_EQ(LogRowTally::countReadings(path), tally.total());
        EXPECT_EQ(tally.lastTime, 500000u);
    }
}

// Counted a slice at a time, a log gives the total of one walk, whatever falls on a slice's edge:
// a slice whose time is up counts one stride of rows, and never more than its most rows.
TEST(LogReadingCount, SlicesAddUpToTheTotalOfOneWalk) {
    constexpr std::uint64_t stride = LogReadingCount::stride;
    LogDisk disk;
    std::string rows;
    // Three full strides and 7 rows more, so the end of the file does not fall on a slice's edge.
    // Multiples of 5 are over range and count; other multiples of 7 are missed and do not, so rows
    // and readings differ.
    for (std::uint64_t n = 1; n <= 3 * stride + 7; ++n) {
        rows += n % 5 == 0 ? logfixtures::statusRow(static_cast<int>(n), "Over")
                : n % 7 == 0 ? logfixtures::statusRow(static_cast<int>(n), "Missed")
                             : logfixtures::row(static_cast<int>(n));
    }
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"whole rows", logfixtures::header() + logfixtures::titleLine() + rows},
        {"cut last row", logfixtures::header() + logfixtures::titleLine() + rows + "         9.0"},
        {"no title", logfixtures::header() + rows},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = disk.write("sliced.txt", c.text);
        LogReadingCount count(path);
        // Starts at 1 because the call that returns true ends the loop uncounted. A deadline of
        // min() has already passed, so a call stops after one stride; an empty file still takes
        // one call to find its end.
        int slices = 1;
        while (!count.advance(LogReadingCount::Clock::time_point::min())) ++slices;
        EXPECT_EQ(count.readings(), LogRowTally::count(path).total());
        EXPECT_EQ(count.readings(), LogRowTally::countReadings(path));
        const std::uint64_t walked = LogRowTally::count(path).rows;
        EXPECT_EQ(static_cast<std::uint64_t>(slices), walked / stride + 1);
    }
    // With a deadline that never comes, the row limit ends the first slice, and the 5 rows left
    // over need the second.
    LogReadingCount unhurried(disk.write("long.txt", logfixtures::logText(static_cast<int>(
                                                          LogReadingCount::mostRowsPerSlice + 5))));
    EXPECT_FALSE(unhurried.advance(LogReadingCount::Clock::time_point::max()));
    EXPECT_TRUE(unhurried.advance(LogReadingCount::Clock::time_point::max()));
}

// How the writer writes the figures (with a unit, in dBm, or normalized: no unit at all) an older
// block of the start says with the unit it holds where a figure goes; a newer one leaves the field
// blank, and the header says it: its unit, and its dBm or normalize function.
TEST(LogFileDetails, AFileCutShortWritesItsFiguresAsItsBlockWould) {
    // The readings are the same in each case, 0.001 to 0.026, and just their writing differs.
    // Joules get a scaled prefix. For dBm the stored number already is the dBm value: 0.026
    // becomes 0.03dBm, not the 14.15dBm that converting 26 mW would give. A dBm or normalize
    // function in the header overrides the header's unit W.
    const struct {
        const char* name;
        std::string unit;
        std::string headerLines;
        const wchar_t* minimum;
        const wchar_t* maximum;
    } cases[] = {
        {"joules, an older block", "J", "", L"1.000mJ", L"26.00mJ"},
        {"dBm, an older block", "dBm", "", L"0.00dBm", L"0.03dBm"},
        {"normalized, an older block", "", "", L"0.001", L"0.026"},
        {"joules", "", ";Units:J\r\n", L"1.000mJ", L"26.00mJ"},
        {"dBm", "", ";Units:W\r\n;Functions:dBm:on\r\n", L"0.00dBm", L"0.03dBm"},
        {"normalized", "", ";Units:W\r\n;Functions:Normalize:2.000mW\r\n", L"0.001", L"0.026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = logfixtures::cutLogText();
        for (const char* key : {"Min:", "Max:", "Average:"}) {
            // The fixture's block holds "W" where a figure goes. An empty unit turns that into the
            // blank field of a newer block, or of a normalized older one. Should the fixture's
            // line change, find gives npos and replace throws, so the case cannot pass untested.
            const std::string placeholder = logfixtures::statLine(key, "W");
            text.replace(text.find(placeholder), placeholder.size(),
                         logfixtures::statLine(key, c.unit));
        }
        const std::string measuring = ";Settings:Measuring:Power\r\n";
        text.insert(text.find(measuring) + measuring.size(), c.headerLines);
        LogDisk disk;
        const LogFileDetails details = LogFileDetails::read(disk.write("cut.txt", text));
        EXPECT_EQ(details.minimum, c.minimum);
        EXPECT_EQ(details.maximum, c.maximum);
    }
    // A run whose every reading was over range has no figure, and no unit alone either.
    std::string over = logfixtures::unfinishedHeader() + logfixtures::titleLine();
    // Rows over range count towards the total of 3 but supply no value for a maximum.
    for (int n = 1; n <= 3; ++n)
        over += logfixtures::statusRow(n, "Over");
    LogDisk disk;
    const LogFileDetails details = LogFileDetails::read(disk.write("over.txt", over));
    EXPECT_EQ(details.total, L"3");
    EXPECT_EQ(details.maximum, L"");
}

TEST(LogLineReader, WholeLinesLeaveOutALastLineWithoutItsLineFeed) {
    LogDisk disk;
    LogLineReader reader(disk.write("cut.txt", "one\r\ntwo\r\nthr"));
    std::string line;
    ASSERT_TRUE(reader.readWholeLine(line));
    EXPECT_EQ(line, "one");
    ASSERT_TRUE(reader.readWholeLine(line));
    EXPECT_EQ(line, "two");
    // The failed read clears the string and goes back to offset 10, after two lines of 5 bytes
    // each. That lets a later call try the line again, and readLine then returns the same bytes as
    // a last line.
    EXPECT_FALSE(reader.readWholeLine(line));
    EXPECT_EQ(line, "");
    EXPECT_EQ(reader.position(), 10u) << "the cut line is left where it starts";
    ASSERT_TRUE(reader.readLine(line));
    EXPECT_EQ(line, "thr");
}

TEST(LogRow, TrimsShortensExponentsAndSplitsAtTabs) {
    struct Case {
        std::string line;
        std::vector<std::string> fields;
    };
    // A tab at the end opens no further field, while one at the start or two in a row leave an
    // empty field, so later columns keep their places. Exponents lose a leading zero when they
    // have three digits: e-003 becomes e-03, but e+100 stays. A blank line gives no fields at all.
    const Case cases[] = {
        {"   12:00:01.000 \t  1.234e-003   \t", {"12:00:01.000", "1.234e-03"}},
        {"1\t\t3", {"1", "", "3"}},
        {"", {}},
        {"   ", {}},
        {"; a comment", {"; a comment"}},
        {"\tx", {"", "x"}},
        {"1.000e+100\t2.500e-012", {"1.000e+100", "2.500e-12"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(splitLogRow(c.line), c.fields);
    }
}

TEST(LogRow, PositionFieldsThatAreNumbersGetTwoDecimals) {
    EXPECT_EQ(formatPositionField("2.5e-001"), "0.25");
    EXPECT_EQ(formatPositionField("-1.25e+00"), "-1.25");
    // The sign goes by the rounded text: -0.001 rounds to zero and loses its minus, while -0.005
    // rounds to -0.01 and keeps it.
    EXPECT_EQ(formatPositionField("-1.000e-03"), "0.00") << "a zero reads without a sign";
    EXPECT_EQ(formatPositionField("-5.000e-03"), "-0.01");
    EXPECT_EQ(formatPositionField("Over"), "Over");
    EXPECT_EQ(formatPositionField("---"), "---");
    // A number followed by other text is not converted in part; the field stays as it was.
    EXPECT_EQ(formatPositionField("1.5mm"), "1.5mm");
    EXPECT_EQ(formatPositionField(""), "");
}

}  // namespace
