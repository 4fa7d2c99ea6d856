#include <gtest/gtest.h>

#include <algorithm>

#include "LogFileFixtures.h"
#include "meter/screens/log/LogFilePages.h"

namespace {

using logfixtures::Columns;
using logfixtures::LogDisk;
using Column = LogFilePages::Column;

// A page of `rows` rows that hold the readings `first` to `last`.
void expectReadings(const LogFilePages::Page& page, int rows, int first, int last, bool hasNext) {
    EXPECT_EQ(page.rows, rows);
    EXPECT_EQ(page.first, static_cast<std::uint64_t>(first));
    EXPECT_EQ(page.last, static_cast<std::uint64_t>(last));
    EXPECT_EQ(page.hasNext, hasNext);
}

// A page whose rows are the readings `first` to `last`, each a row.
void expectRows(const LogFilePages::Page& page, int first, int last, bool hasNext) {
    expectReadings(page, last - first + 1, first, last, hasNext);
}

class LogFilePagesTest : public testing::Test {
protected:
    std::wstring withRows(int rows, Columns columns = {}) {
        return disk.write("log.txt", logfixtures::logText(rows, columns));
    }

    LogDisk disk;
};

TEST_F(LogFilePagesTest, PagesOfTenRowsUntilTheEndIsSeen) {
    LogFilePages pages(withRows(25));
    EXPECT_EQ(pages.pageCount(), LogFilePages::unknownPageCount);
    expectRows(pages.fillPage(), 1, 10, true);
    expectRows(*pages.nextPage(), 11, 20, true);
    expectRows(*pages.nextPage(), 21, 25, false);
    EXPECT_EQ(pages.pageCount(), 3);
    EXPECT_EQ(pages.page(), 2);
    EXPECT_FALSE(pages.nextPage());
    expectRows(*pages.previousPage(), 11, 20, true);
    expectRows(*pages.firstPage(), 1, 10, true);
    EXPECT_FALSE(pages.firstPage());
    EXPECT_FALSE(pages.previousPage());
}

TEST_F(LogFilePagesTest, TheColumnsHoldOneFieldAndALineFeedPerRow) {
    LogFilePages pages(withRows(3));
    ASSERT_EQ(pages.columns(), (std::vector<Column>{Column::timeStamp, Column::measuring}));
    LogFilePages::Page page = pages.fillPage();
    EXPECT_EQ(page.columnTexts[0], L"0.250000\n0.500000\n0.750000\n");
    EXPECT_EQ(page.columnTexts[1], L"1.000e-03\n2.000e-03\n3.000e-03\n");
    EXPECT_EQ(pages.measuring(), "Power");
}

TEST_F(LogFilePagesTest, FunctionAndPositionColumnsFollowTheTitleLine) {
    LogFilePages pages(withRows(2, {true, true}));
    EXPECT_EQ(pages.columns(),
              (std::vector<Column>{Column::timeStamp, Column::measuring, Column::function,
                                   Column::positionX, Column::positionY, Column::positionSize}));
    LogFilePages::Page page = pages.fillPage();
    EXPECT_EQ(page.columnTexts[2], L"2.000e-03\n2.000e-03\n");
    EXPECT_EQ(page.columnTexts[3], L"0.25\n0.25\n");
    EXPECT_EQ(page.columnTexts[4], L"-1.25\n-1.25\n");
    EXPECT_EQ(page.columnTexts[5], L"3.00\n3.00\n");
}

TEST_F(LogFilePagesTest, PositionWithoutSizeAndTheTrackMode) {
    std::string text = logfixtures::header("Track") +
                       "    Timestamp    \t Channel A \t A.X       \t  A.Y        \t\r\n" +
                       "0.1\t1.0e+00\tOver\t5\t9\r\n";
    LogFilePages pages(disk.write("track.txt", text));
    EXPECT_EQ(pages.measuring(), "Power");
    EXPECT_EQ(pages.columns(), (std::vector<Column>{Column::timeStamp, Column::measuring,
                                                     Column::positionX, Column::positionY}));
    LogFilePages::Page page = pages.fillPage();
    // The extra field is dropped; a field that is no number stays.
    EXPECT_EQ(page.columnTexts[2], L"Over\n");
    EXPECT_EQ(page.columnTexts[3], L"5.00\n");
}

// Each row is a line of every column: one with fewer fields leaves the later columns blank there.
TEST_F(LogFilePagesTest, CommentBlankAndShortRowsAreRowsToo) {
    std::string text = logfixtures::header() + logfixtures::titleLine() + logfixtures::row(1) +
                       ";First Pulse Arrived : 05/03/2013 at 14:07:09.000000\r\n" + "\r\n" +
                       "0.5\r\n";
    LogFilePages pages(disk.write("mixed.txt", text));
    LogFilePages::Page page = pages.fillPage();
    // Only the first row holds a reading.
    expectReadings(page, 4, 1, 1, false);
    EXPECT_EQ(page.columnTexts[0],
              L"0.250000\n;First Pulse Arrived : 05/03/2013 at 14:07:09.000000\n\n0.5\n");
    EXPECT_EQ(page.columnTexts[1], L"1.000e-03\n\n\n\n");
}

TEST_F(LogFilePagesTest, InvalidTextBecomesQuestionMarksAndLongLinesStayBounded) {
    std::string text = logfixtures::header() + logfixtures::titleLine() +
                       "12:00\t\xff\xfe" "1.0\r\n" + std::string(100000, 'z') + "\r\n" +
                       logfixtures::row(3);
    LogFilePages pages(disk.write("odd.txt", text));
    LogFilePages::Page page = pages.fillPage();
    // The last row alone holds a reading.
    expectReadings(page, 3, 1, 1, false);
    EXPECT_EQ(page.columnTexts[1].substr(0, 1), L"?");
    EXPECT_LE(page.columnTexts[0].size(), 6 + LogLineReader::maxLineBytes + 20);
}

TEST_F(LogFilePagesTest, LastPageOfExactlyTwentyRowsLeavesTwoStarts) {
    LogFilePages pages(withRows(20));
    pages.fillPage();
    expectRows(*pages.lastPage(), 11, 20, false);
    EXPECT_EQ(pages.knownPageStarts(), 2u);
    EXPECT_EQ(pages.pageCount(), 2);
    EXPECT_EQ(pages.page(), 1);
    expectRows(*pages.previousPage(), 1, 10, true);
}

// +10 shows the page ten on from the one shown, however much of the file is known, and the last
// page when there are fewer ahead; each press reads at most eleven pages ahead.
TEST_F(LogFilePagesTest, SkippingForwardGoesTenPagesOnFromThePageShown) {
    LogFilePages pages(withRows(500));
    pages.fillPage();
    expectRows(*pages.skipForward(10), 101, 110, true);
    EXPECT_EQ(pages.page(), 10);
    EXPECT_LE(pages.knownPageStarts(), 12u);
    EXPECT_EQ(pages.pageCount(), LogFilePages::unknownPageCount);
    expectRows(*pages.skipForward(10), 201, 210, true);
    EXPECT_LE(pages.knownPageStarts(), 22u);
    for (int i = 0; i < 3; ++i) pages.nextPage();
    EXPECT_EQ(pages.page(), 23);
    expectRows(*pages.skipForward(10), 331, 340, true);
    expectRows(*pages.skipBackward(10), 231, 240, true);
    expectRows(*pages.skipForward(10), 331, 340, true);
    expectRows(*pages.skipForward(10), 431, 440, true);
    expectRows(*pages.skipForward(10), 491, 500, false);
    EXPECT_EQ(pages.pageCount(), 50);
    expectRows(*pages.skipForward(10), 491, 500, false);
    expectRows(*pages.previousPage(), 481, 490, true);
    expectRows(*pages.firstPage(), 1, 10, true);
    EXPECT_FALSE(pages.skipBackward(10));
}

// From every page of a fresh file, reached page by page, +10 lands ten pages on or on the last
// page: a last page that is full and one that is not.
TEST_F(LogFilePagesTest, SkippingForwardFromEveryPageLandsTenOnOrOnTheLast) {
    for (const int rows : {255, 260}) {
        const int last = (rows - 1) / LogFilePages::rowsPerPage;
        for (int from = 0; from <= last; ++from) {
            SCOPED_TRACE(testing::Message() << rows << " rows, from page " << from);
            LogFilePages pages(withRows(rows));
            pages.fillPage();
            for (int i = 0; i < from; ++i) ASSERT_TRUE(pages.nextPage());
            const int to = std::min(from + 10, last);
            expectRows(*pages.skipForward(10), to * 10 + 1, std::min(to * 10 + 10, rows), to < last);
            EXPECT_EQ(pages.page(), to);
        }
    }
}

TEST_F(LogFilePagesTest, SkippingBackwardStopsAtTheFirstPage) {
    LogFilePages pages(withRows(200));
    pages.fillPage();
    pages.lastPage();
    for (int i = 0; i < 4; ++i) pages.previousPage();
    EXPECT_EQ(pages.page(), 15);
    expectRows(*pages.skipBackward(10), 51, 60, true);
    expectRows(*pages.skipBackward(10), 1, 10, true);
    EXPECT_FALSE(pages.skipBackward(10));
}

TEST_F(LogFilePagesTest, AReadAheadEndingExactlyAtTheFileEndKnowsTheLastPage) {
    LogFilePages pages(withRows(110));
    pages.fillPage();
    expectRows(*pages.skipForward(10), 101, 110, false);
    EXPECT_EQ(pages.pageCount(), 11);
    EXPECT_EQ(pages.knownPageStarts(), 11u);
    EXPECT_FALSE(pages.nextPage());
}

// A file without data rows keeps its one page start: every command stays on page 0.
TEST_F(LogFilePagesTest, WithoutDataRowsEveryCommandStaysOnPageZero) {
    const std::pair<const char*, std::string> files[] = {
        {"a title and no row", logfixtures::header() + logfixtures::titleLine()},
        {"no title line", "just some text\r\nand more\r\n"},
        {"empty", ""},
    };
    for (const auto& [name, text] : files) {
        SCOPED_TRACE(name);
        LogFilePages pages(disk.write("empty.txt", text));
        expectRows(pages.fillPage(), 1, 0, false);
        EXPECT_EQ(pages.pageCount(), 1);
        expectRows(*pages.lastPage(), 1, 0, false);
        expectRows(*pages.skipForward(10), 1, 0, false);
        EXPECT_EQ(pages.knownPageStarts(), 1u);
        EXPECT_EQ(pages.page(), 0);
        EXPECT_FALSE(pages.nextPage());
        EXPECT_FALSE(pages.skipBackward(10));
    }
    LogFilePages untitled(disk.write("untitled.txt", "some\r\ntext\r\n"));
    EXPECT_FALSE(untitled.titleFound());
    EXPECT_EQ(untitled.columns().size(), 2u);
}

TEST_F(LogFilePagesTest, AFileThatCannotBeOpenedShowsNoRowAndPagesNowhere) {
    LogFilePages pages(LogDisk::path(L"gone.txt"));
    EXPECT_FALSE(pages.isOpen());
    expectRows(pages.fillPage(), 1, 0, false);
    EXPECT_FALSE(pages.nextPage());
    EXPECT_FALSE(pages.lastPage());
    EXPECT_FALSE(pages.skipForward(10));
}

// The first bytes of a row that reached the disk before it filled up, or before the program
// stopped, are no row: the pages hold the whole rows only.
// (Row 15 is a missed reading: the readings after it are numbered one less than their rows.)
TEST_F(LogFilePagesTest, ARowCutOffAtTheEndOfTheFileIsNotShown) {
    LogFilePages pages(disk.write("cut.txt", logfixtures::cutLogText()));
    expectReadings(*pages.lastPage(), 6, 20, 25, false);
    EXPECT_EQ(pages.pageCount(), 3);
    EXPECT_EQ(pages.page(), 2);
    expectReadings(*pages.previousPage(), 10, 11, 19, true);
    expectReadings(*pages.nextPage(), 6, 20, 25, false);

    LogFilePages fresh(LogDisk::path(L"cut.txt"));
    const LogFilePages::Page last = *fresh.skipForward(10);
    expectReadings(last, 6, 20, 25, false);
    EXPECT_EQ(last.columnTexts[1].find(L"4.842"), std::wstring::npos);
    EXPECT_EQ(last.columnTexts[0].substr(last.columnTexts[0].size() - 9), L"6.500000\n");
}

}  // namespace
