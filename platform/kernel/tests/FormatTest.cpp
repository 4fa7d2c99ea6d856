/*
 * Checks the formatter behind formatW and formatA, the bounded _snwprintf and _snprintf, and the
 * digit appender. The wide cases sit in one table of expected and actual text, compared in a
 * single loop, so a new directive needs just one more row. The other tests look at what a table of
 * wide texts cannot show: pointer width, narrow output, cut buffers and values that are not
 * finite.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/kernel/Digits.h"
#include "platform/kernel/Format.h"

namespace {

using platform::kernel::formatA;
using platform::kernel::formatW;

// Both texts are owned strings, so a formatted result stays valid until the loop compares it.
struct Case {
    std::wstring expected;
    std::wstring actual;
};

TEST(Format, WideDirectivesFollowTheOriginalConventions) {
    const char* narrow = "narrow";
    // In a wide format %s takes wide text, while %S and %hs take narrow text. Exponents have at
    // least three digits, so 0.0015 gives 1.500000E-003 and 0.00001 under %g gives 1e-005. A
    // precision cuts text: %.10s keeps 10 of the 13 characters of 1234567890ABC.
    const Case cases[] = {
        {L"Thread 'Brain' (0x1a2b)\r\n", formatW(L"Thread '%s' (0x%x)\r\n", L"Brain", 0x1a2b)},
        {L"Sending: $VE\n", formatW(L"Sending: %hs", "$VE\n")},
        {L"narrow/narrow", formatW(L"%S/%hs", narrow, narrow)},
        {L"wide", formatW(L"%ls", L"wide")},
        {L"(12,-3){", formatW(L"(%i64d,%i64d){", 12LL, -3LL)},
        {L"1f:4294967296,5;", formatW(L"%x:%I64d,%lld;", 0x1f, 4294967296LL, 5LL)},
        {L"4294967295", formatW(L"%u", 0xFFFFFFFFu)},
        {L"-7", formatW(L"%ld", -7)},
        {L"'1234567890'", formatW(L"'%.10s'", L"1234567890ABC")},
        {L" EXCEPTION C0000005 ", formatW(L" EXCEPTION %X ", 0xC0000005u)},
        {L"05:07:09", formatW(L"%.2d:%.2d:%.2d", 5, 7, 9)},
        {L"Mar/05/2013", formatW(L"%s/%02d/%04d", L"Mar", 5, 2013)},
        {L"SO 1.500000E-003", formatW(L"SO %E", 0.0015)},
        {L"1.234500e+010", formatW(L"%e", 1.2345e10)},
        {L"  3.14", formatW(L"%6.2f", 3.14159)},
        {L"-0003.1", formatW(L"%07.1f", -3.14159)},
        {L"0.0001", formatW(L"%g", 0.0001)},
        {L"1e-005", formatW(L"%g", 0.00001)},
        {L"ab   |", formatW(L"%-5s|", L"ab")},
        {L"   ab|", formatW(L"%5s|", L"ab")},
        {L"0x1f|0X1F|017", formatW(L"%#x|%#X|%#o", 31, 31, 15)},
        {L"+5| 5|00042", formatW(L"%+d|% d|%05d", 5, 5, 42)},
        {L"100%", formatW(L"%d%%", 100)},
        {L"(null)", formatW(L"%s", static_cast<const wchar_t*>(nullptr))},
        {L"A|B", formatW(L"%c|%hc", L'A', 'B')},
        {L"-128|65535", formatW(L"%hhd|%hu", 128, 0xFFFF)},
        {L"*3*", formatW(L"*%.*d*", 1, 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST(Format, PointerIsUpperCaseHexOfFullWidth) {
    std::wstring text = formatW(L"%p", reinterpret_cast<void*>(0xABCDEF));
    // Two hex digits for each byte of a pointer, so 16 characters where pointers have 8 bytes,
    // with zeros in front and no 0x.
    EXPECT_EQ(text.size(), 2 * sizeof(void*));
    EXPECT_EQ(text.substr(text.size() - 6), L"ABCDEF");
    EXPECT_EQ(text.find_first_not_of(L'0'), text.size() - 6);
}

TEST(Format, NarrowFormatTakesWideArgumentsOnlyWhenAsked) {
    EXPECT_EQ(formatA("%s-%ls-%S-%hs", "a", L"b", L"c", "d"), "a-b-c-d");
    EXPECT_EQ(formatA("WD %d %d", 10, 10600), "WD 10 10600");
    // A wide character with no narrow form here becomes a question mark and does not end the text.
    EXPECT_EQ(formatA("%ls", L"\u20ac"), "?");
}

TEST(Format, BoundedFormsReportTruncation) {
    wchar_t wide[6];
    EXPECT_EQ(_snwprintf(wide, 6, L"%d", 12345), 5);
    EXPECT_STREQ(wide, L"12345");
    // Seven digits do not fit six places: the result is -1, yet the first six are written and no
    // terminator follows. That is why the next check passes the length itself.
    EXPECT_EQ(_snwprintf(wide, 6, L"%d", 1234567), -1);
    EXPECT_EQ(std::wstring(wide, 6), L"123456");
    char narrow[4];
    // Text that fills the buffer exactly counts as success and returns 4, again without a
    // terminator.
    EXPECT_EQ(_snprintf(narrow, 4, "%s", "abcd"), 4);
    EXPECT_EQ(std::string(narrow, 4), "abcd");
    EXPECT_EQ(_snprintf(narrow, 4, "%s", "ab"), 2);
    EXPECT_STREQ(narrow, "ab");
}

TEST(Format, SpecialFloatValuesDoNotBreakTheFormatter) {
    EXPECT_EQ(formatA("%f|%e", INFINITY, -INFINITY), "inf|-inf");
    // The width still applies to nan, giving two leading spaces for width 5, while the precision
    // has no effect.
    EXPECT_EQ(formatA("%5.1f|", NAN), "  nan|");
}


TEST(Digits, AppendedInBaseTenOrSixteenAfterWhatTheTextHolds) {
    const struct {
        std::uint64_t value;
        int base;
        const wchar_t* text;
    } cases[] = {
        {0, 10, L"#0"},
        {12, 10, L"#12"},
        {18446744073709551615ull, 10, L"#18446744073709551615"},
        {255, 16, L"#ff"},
        {0x7f3a00, 16, L"#7f3a00"},
        {18446744073709551615ull, 16, L"#ffffffffffffffff"},
    };
    for (const auto& c : cases) {
        // The leading # shows that digits are added to the text and do not replace it.
        std::wstring text = L"#";
        platform::kernel::appendDigits(text, c.value, c.base);
        EXPECT_EQ(text, c.text) << c.value << " base " << c.base;
    }
}

}  // namespace
