/*
 * Checks the text pieces of a log file: numbers, time column, statistics block, column titles, the
 * line for the first reading, and the search for the statistics block in a finished file. Fixed
 * tables pin the exact bytes, and for numbers and times snprintf serves as a second reference. The
 * statistics tests build their expected lines with stat(), which fills each value to 20 bytes just
 * as statisticsField must.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "meter/log/LogFormat.h"
#include "meter/log/tests/LogTestSupport.h"

namespace {

using namespace LogFormat;

// Rounding may raise the exponent: 9.9996 has five digits and becomes 1.000e+01, not 10.00e+00.
// For infinity and NaN nothing is appended, so the text stays empty.
TEST(LogFormat, SampleNumbersHaveFourSignificantDigits) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {-0.001234, "-1.234e-03"}, {1234.56, "1.235e+03"}, {-5.0, "-5.000e+00"},
        {2.5e123, "2.500e+123"},   {0.0, "0.000e+00"},     {9.9996, "1.000e+01"},
        {std::numeric_limits<double>::infinity(), ""},      {std::nan(""), ""},
    };
    for (const Case& c : cases) {
        std::string text;
        appendSampleNumber(text, c.value);
        EXPECT_EQ(text, c.text) << c.value;
    }
}

// Seventeen is ten places for the seconds, the point and six decimals. The last row has eleven
// digits of seconds and is therefore eighteen characters long: the width is a minimum and never
// cuts a digit.
TEST(LogFormat, TimeColumnIsSeventeenCharacters) {
    struct Case {
        std::uint64_t microseconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "         0.000000"},
        {1500000, "         1.500000"},
        {123456789, "       123.456789"},
        {12345678901234567ULL, "12345678901.234567"},  // longer values keep every digit
    };
    for (const Case& c : cases) {
        std::string text;
        appendTimeColumn(text, c.microseconds);
        EXPECT_EQ(text, c.text);
    }
}

// The printf forms the sample lines have always been written in: the files are read back by
// programs that expect exactly these bytes.
std::string printfNumber(double value) {
    char text[64];
    return std::string(text, static_cast<std::size_t>(std::snprintf(text, sizeof text, "%.3e", value)));
}

std::string printfTime(std::uint64_t microseconds) {
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%10llu.%06llu",
                                     static_cast<unsigned long long>(microseconds / 1000000),
                                     static_cast<unsigned long long>(microseconds % 1000000));
    return std::string(text, static_cast<std::size_t>(length));
}

TEST(LogFormat, SampleNumbersAreByteForByteThePrintfForm) {
    // Negative zero keeps its sign in the printf form. Values such as 9.9995 look like exact
    // halves but are stored in binary slightly above or below, so the result depends on the stored
    // value and not on the decimal text; 0.125 and 0.0625 are stored exactly.
    const double cases[] = {
        0.0, -0.0, 1.0, -1.0, 0.001234, -0.001234, 1234.56, -98765.4321,
        // Halfway and nearly halfway at the fourth digit, at every scale.
        9.9995e-5, 9.99949e-5, 9.99951e-5, -9.9995e-5, 9.9995, 9.9996, 1.0005, 1.0015, 2.0025,
        1.2345e10, 0.5e-3, 0.125, 0.0625, 999.95, 999.949999,
        // Exponents of one, two and three digits, both signs.
        1e-9, 1e9, 2.5e99, 2.5e100, 2.5e123, -2.5e-123, 1e-100, 1e-99,
        std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
        std::numeric_limits<double>::min(), std::numeric_limits<double>::epsilon(),
        // Denormals, down to the smallest.
        1e-310, -4.5e-320, std::numeric_limits<double>::denorm_min(),
    };
    for (const double value : cases) {
        SCOPED_TRACE(printfNumber(value));
        // The leading x shows that the function appends and leaves the existing text alone.
        std::string text = "x";
        appendSampleNumber(text, value);
        EXPECT_EQ(text, "x" + printfNumber(value));
    }
}

TEST(LogFormat, SampleNumbersOfEveryMagnitudeAreThePrintfForm) {
    // Random bit patterns reach every exponent and every rounding the table above does not name.
    std::mt19937_64 random(20240611);
    // The generator has a fixed seed, so a failing value turns up again on the next run.
    for (int i = 0; i < 200000; ++i) {
        const double value = std::bit_cast<double>(random());
        // Patterns with all exponent bits set are infinity or NaN, about one in 2048 and so
        // roughly a hundred of these. They are skipped because printf writes a word for them while
        // appendSampleNumber writes nothing.
        if (!std::isfinite(value)) continue;
        std::string text;
        appendSampleNumber(text, value);
        // ASSERT ends the test at the first difference instead of reporting thousands, and
        // hexfloat shows the failing value without rounding.
        ASSERT_EQ(text, printfNumber(value)) << std::hexfloat << value;
    }
}

TEST(LogFormat, TimeColumnsAreByteForByteThePrintfForm) {
    // 9999999999999999 gives 9999999999.999999, the last value that fits ten digits of seconds;
    // the next entry needs eleven. The largest 64-bit value checks that no step overflows or turns
    // negative.
    const std::uint64_t cases[] = {
        0, 1, 999999, 1000000, 1000001, 1500000, 123456789, 9999999999999999ULL,
        10000000000000000ULL, 12345678901234567ULL, std::numeric_limits<std::uint64_t>::max(),
    };
    for (const std::uint64_t microseconds : cases) {
        SCOPED_TRACE(microseconds);
        std::string text = "x";
        appendTimeColumn(text, microseconds);
        EXPECT_EQ(text, "x" + printfTime(microseconds));
    }
}

TEST(LogFormat, StatisticsFieldsAreTwentyBytes) {
    // Seven characters are filled up with thirteen blanks.
    EXPECT_EQ(statisticsField(L"1.234mW"), "1.234mW             ");
    EXPECT_EQ(statisticsField(L"12345678901234567890"), "12345678901234567890");
    // A text that is one character too long is replaced by twenty # signs. Cutting it could leave
    // a plausible but wrong number, and letting it run over would break the fixed length.
    EXPECT_EQ(statisticsField(L"123456789012345678901"), "####################");
    // The micro sign becomes a plain u, so it takes one byte and the field keeps its length.
    EXPECT_EQ(statisticsField(L"1.000\u00B5W"), "1.000uW             ");
    // Twenty characters but more bytes once written as UTF-8.
    EXPECT_EQ(statisticsField(std::wstring(19, L'a') + L"\u00E9"), "####################");
}

TEST(LogFormat, StatisticsBlockByMathFunction) {
    StatisticsSnapshot empty;
    // With the third member false no Pass/Fail lines are written, so the block begins at Min.
    StatisticsFormat watts{0, L"W", false, 0.0, 0.0};
    // Before any value a field is blank: no unit without its number.
    EXPECT_EQ(statisticsBlock(watts, empty, 0),
              stat("Min:", "") + stat("Max:", "") + stat("Average:", "") +
                  stat("Std.Dev.:", "") + stat("Overrange:", "0") + stat("Total:", "0") +
                  stat("Duration:", "000:00:00"));

    StatisticsSnapshot some;
    some.minimum = 0.0012;
    some.maximum = 0.0034;
    some.mean = 0.002;
    some.standardDeviation = 0.0001;
    some.count = 12;
    some.overrangeCount = 3;
    // The limits 0.001 and 1.0 are converted: 1 W is 1000 mW, and 10 * log10(1000) gives 30.00dBm.
    // The statistics are not converted but taken as dBm already: 0.0012 is written as 0.00dBm,
    // whereas a conversion from watts would give 0.79dBm. Total is 12 counted values plus 3 over
    // range, 15.
    StatisticsFormat dbm{1, L"dBm", true, 0.001, 1.0};
    // Limits in watts are written in dBm; 100 hours and 5 seconds wrap to 000:00:05.
    EXPECT_EQ(statisticsBlock(dbm, some, (100ULL * 3600 + 5) * 1000000),
              stat("Pass/Fail Lower Limit:", "0.00dBm") +
                  stat("Pass/Fail Upper Limit:", "30.00dBm") + stat("Min:", "0.00dBm") +
                  stat("Max:", "0.00dBm") + stat("Average:", "0.00dBm") +
                  stat("Std.Dev.:", "0.00dBm") + stat("Overrange:", "3") + stat("Total:", "15") +
                  stat("Duration:", "000:00:05"));
    StatisticsFormat normalized{4, L"", false, 0.0, 0.0};
    // One Min line is 27 bytes: the semicolon, four for the key, twenty for the value and two for
    // CR LF. Function 4 writes 0.0012 with three decimals and without a unit or prefix.
    EXPECT_EQ(statisticsBlock(normalized, some, 0).substr(0, 27), stat("Min:", "0.001"));
    StatisticsFormat watts2{0, L"W", false, 0.0, 0.0};
    EXPECT_EQ(statisticsBlock(watts2, some, 3723000000ULL).substr(0, 27), stat("Min:", "1.200mW"));
    // 3723000000 microseconds are 3723 seconds, that is 1 hour, 2 minutes and 3 seconds.
    EXPECT_NE(statisticsBlock(watts2, some, 3723000000ULL).find(stat("Duration:", "001:02:03")),
              std::string::npos);
}

// The two title flags only change the blanks around Timestamp. With titleFlag2 alone the title is
// 17 characters wide, the same as the time column; the other combinations give 14, 16 and 19.
TEST(LogFormat, ColumnTitles) {
    struct Case {
        bool flag1, flag2, function, position;
        const char* line;
    };
    const Case cases[] = {
        {false, false, false, false, "  Timestamp   \t Channel A \t\r\n"},
        {false, true, false, false, "    Timestamp    \t Channel A \t\r\n"},
        {true, false, false, false, "   Timestamp    \t Channel A \t\r\n"},
        {true, true, false, false, "     Timestamp     \t Channel A \t\r\n"},
        {false, true, true, false, "    Timestamp    \t Channel A \t  F(A)      \t\r\n"},
        {false, true, false, true,
         "    Timestamp    \t Channel A \t A.X       \t  A.Y        \t  A.Size    \t\r\n"},
    };
    for (const Case& c : cases) {
        LogDescriptor descriptor;
        descriptor.titleFlag1 = c.flag1;
        descriptor.titleFlag2 = c.flag2;
        descriptor.functionColumn = c.function;
        descriptor.positionColumns = c.position;
        EXPECT_EQ(columnTitleLine(descriptor), c.line);
    }
}

// All times lie in March 2013. The day of the week stays 0, as the expected lines do not show it.
SYSTEMTIME at(int day, int hour, int minute, int second, int ms) {
    SYSTEMTIME t{};
    t.wYear = 2013;
    t.wMonth = 3;
    t.wDay = static_cast<WORD>(day);
    t.wHour = static_cast<WORD>(hour);
    t.wMinute = static_cast<WORD>(minute);
    t.wSecond = static_cast<WORD>(second);
    t.wMilliseconds = static_cast<WORD>(ms);
    return t;
}

// The offset is in microseconds and is added to a start time in milliseconds: 59.900 s plus 200000
// gives 60.100 s, which carries into the minute as 10:21:00.100000. A negative offset counts as
// zero. In the last row 23:59:59.500 plus 0.6007 s passes midnight, so the line shows `now` with
// its milliseconds.
TEST(LogFormat, FirstReadingTimeCarries) {
    const SYSTEMTIME now = at(6, 0, 0, 1, 250);
    struct Case {
        SYSTEMTIME start;
        std::int64_t after;
        const char* line;
    };
    const Case cases[] = {
        {at(5, 10, 20, 30, 0), 1500, ";First Pulse Arrived : 05/03/2013 at 10:20:30.001500\r\n"},
        {at(5, 10, 20, 59, 900), 200000, ";First Pulse Arrived : 05/03/2013 at 10:21:00.100000\r\n"},
        {at(5, 10, 59, 59, 999), 1000, ";First Pulse Arrived : 05/03/2013 at 11:00:00.000000\r\n"},
        {at(5, 10, 0, 0, 0), -5000, ";First Pulse Arrived : 05/03/2013 at 10:00:00.000000\r\n"},
        // Past midnight the time of writing stands in, without microseconds.
        {at(5, 23, 59, 59, 500), 600700, ";First Pulse Arrived : 06/03/2013 at 00:00:01.250000\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(firstSampleLine(c.start, c.after, now), c.line);
    }
}

TEST(LogFormat, FindsTheStatisticsBlockBeforeTheSeparator) {
    const std::string head = ";Channel A:Details\r\n;Units:W\r\n\r\n;Channel A:Statistics\r\n";
    const std::string block = ";Min:x\r\n;Max:y\r\n";
    const std::string file = head + block + ";--------------------\r\n\r\n\r\n 1.0\r\n";
    auto place = findStatisticsBlock(file);
    ASSERT_TRUE(place);
    // The range runs from the first byte after the title line up to the semicolon of the
    // separator, so it can be overwritten in place without touching either.
    EXPECT_EQ(place->begin, head.size());
    EXPECT_EQ(place->end, head.size() + block.size());

    // A block with no lines between title and separator still counts as found.
    EXPECT_TRUE(findStatisticsBlock(";Math 1:Statistics\r\n;--------------------\r\n"));
    // No name, or a separator first: no block.
    EXPECT_FALSE(findStatisticsBlock(";Channel :Statistics\r\n;--------------------\r\n"));
    EXPECT_FALSE(findStatisticsBlock(";--------------------\r\n;Channel A:Statistics\r\n"));
    // Without a closing separator the end of the block is unknown, so nothing is returned.
    EXPECT_FALSE(findStatisticsBlock(";Channel A:Statistics\r\n;Min:\r\n"));
}

}  // namespace
