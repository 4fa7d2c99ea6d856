/*
 * Checks how measured values become a short figure plus a unit with an SI prefix, and how such
 * text is parsed back. Most tests are tables of inputs and exact results, run in one loop that
 * names the failing row. A debug capture also checks the lines printed for figures out of range.
 * The expected texts fix the rounding, the sign of zero, the limits of the prefix table and the
 * handling of NaN and infinity.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "meter/core/NumberFormatting.h"
#include "platform/kernel/Debug.h"

// Shown when an expectation fails.
void PrintTo(const FormattedNumber& number, std::ostream* out) {
    *out << "{" << testing::PrintToString(number.value) << ", "
         << testing::PrintToString(number.unit) << "}";
}

namespace {

// NaN stands for no value: the figure becomes empty while the unit stays.
const double nan = std::numeric_limits<double>::quiet_NaN();
// Infinity, unlike NaN, counts as out of range and shows as dashes.
const double inf = std::numeric_limits<double>::infinity();

TEST(NumberFormatting, FormattedNumbers) {
    // Holds a function, not a result, so that the formatting runs inside the case's own debug
    // capture.
    struct Case {
        const char* what;
        std::function<FormattedNumber()> format;
        FormattedNumber expected;
        // Null means that the call must print nothing.
        const wchar_t* debugLine = nullptr;
    };
    // The figure has four digits, value / 10^exponent * 1000, rounded. 999.96 at 2 gives 9999.6,
    // which rounds to 10000, one digit too many, hence the dashes. -0.001 at 1 gives -0.1, which
    // rounds to 0 and loses its sign, while -0.006 gives -0.6, rounds to -1 and shows as "-0.01".
    // Digits too large for an int are reported as 2147483647.
    const std::vector<Case> cases = {
        {"auto 0.0012 W", [] { return formatNumberAuto(0.0012, L"W"); }, {L"1.200", L"mW"}},
        {"auto 12.34e-6 J",
         [] { return formatNumberAuto(12.34e-6, L"J"); },
         {L"12.34", L"\u00B5J"}},
        {"auto 56e12 W", [] { return formatNumberAuto(5.6e13, L"W"); }, {L"56.00", L"TW"}},
        {"auto -2.5e-15 W", [] { return formatNumberAuto(-2.5e-15, L"W"); }, {L"-2.500", L"fW"}},
        {"auto 0", [] { return formatNumberAuto(0, L"W"); }, {L"0.000", L"W"}},
        {"auto 5.55e-17 J, below the table", [] { return formatNumberAuto(5.55e-17, L"J"); },
         {L"0.000", L"J"}},
        {"auto -1e-20 W, below the table", [] { return formatNumberAuto(-1e-20, L"W"); },
         {L"0.000", L"W"}},
        {"auto NaN", [] { return formatNumberAuto(nan, L"W"); }, {L"", L"W"}},
        {"999.96 at 2 overflows",
         [] { return formatNumber(999.96, L"W", 2); },
         {L"----", L"W"},
         L"format number value out of range (displayDigits 10000 with exponent 2)\r\n"},
        {"NaN at 0", [] { return formatNumber(nan, L"J", 0); }, {L"", L"J"}},
        {"below the table", [] { return formatNumber(1, L"W", -16); }, {L"0.000", L"fW"}},
        {"above the table", [] { return formatNumber(1, L"W", 15); }, {L"----", L"TW"}},
        {"0.005 at 0", [] { return formatNumber(0.005, L"", 0); }, {L"0.005", L""}},
        {"negative below 1", [] { return formatNumber(-0.05, L"W", 0); }, {L"-0.050", L"W"}},
        {"-123.4 at 2", [] { return formatNumber(-123.4, L"W", 2); }, {L"-123.4", L"W"}},
        {"a negative that rounds to zero", [] { return formatNumber(-0.001, L"W", 1); }, {L"0.00", L"W"}},
        {"a negative zero", [] { return formatNumber(-0.0, L"W", 0); }, {L"0.000", L"W"}},
        {"min exponent: a tiny negative",
         [] { return formatNumberMinExponent(-1e-9, L"W", 0); },
         {L"0.000", L"W"}},
        {"fixed: a tiny negative", [] { return formatFixedNumber(-1e-6); }, {L"0.000", L""}},
        {"the least negative that shows", [] { return formatNumber(-0.006, L"W", 1); }, {L"-0.01", L"W"}},
        {"rounding to nearest",
         [] { return formatNumber(0.0012345, L"W", -3); },
         {L"1.235", L"mW"}},
        {"k at 3", [] { return formatNumber(1234, L"Hz", 3); }, {L"1.234", L"kHz"}},
        {"too large for an int",
         [] { return formatNumber(1e10, L"W", 0); },
         {L"----", L"W"},
         L"format number value out of range (displayDigits 2147483647 with exponent 0)\r\n"},
        {"infinite",
         [] { return formatNumber(inf, L"W", 1); },
         {L"----", L"W"},
         L"format number value out of range (displayDigits 2147483647 with exponent 1)\r\n"},
        {"min exponent: own above",
         [] { return formatNumberMinExponent(0.0012, L"W", -6); },
         {L"1.200", L"mW"}},
        {"min exponent: minimum",
         [] { return formatNumberMinExponent(0.0012, L"W", 0); },
         {L"0.001", L"W"}},
        {"min exponent: NaN", [] { return formatNumberMinExponent(nan, L"W", -3); }, {L"", L"mW"}},
        {"min exponent: zero",
         [] { return formatNumberMinExponent(0, L"W", -3); },
         {L"0.000", L"mW"}},
        {"exponent one", [] { return formatNumberExponentOne(12.3, L"dB"); }, {L"12.30", L"dB"}},
        {"exponent one, 100",
         [] { return formatNumberExponentOne(100, L"dB"); },
         {L"----", L"dB"},
         L"format number value out of range (displayDigits 10000 with exponent 1)\r\n"},
        {"fixed 1500", [] { return formatFixedNumber(1500.0); }, {L"----", L""}},
        {"fixed 0.5", [] { return formatFixedNumber(0.5); }, {L"0.500", L""}},
        {"fixed 12.5", [] { return formatFixedNumber(12.5); }, {L"12.50", L""}},
        {"fixed NaN", [] { return formatFixedNumber(nan); }, {L"", L""}},
        {"invalid", [] { return formatInvalidNumber(L"/cm\u00B2"); }, {L"-8.888", L"W/cm\u00B2"}},
        {"invalid plain", [] { return formatInvalidPlain(); }, {L"-8.888", L""}},
        {"invalid dBm", [] { return formatInvalidDbm(); }, {L"-88.88", L"dBm"}},
    };
    for (const Case& c : cases) {
        // A repeated line is printed once only, as the next test shows, so neighbouring rows that
        // report must differ in digits or exponent.
        platform::kernel::DebugCapture debug;
        EXPECT_EQ(c.format(), c.expected) << c.what;
        EXPECT_EQ(debug.text(), c.debugLine ? c.debugLine : L"") << c.what;
    }
}

// A figure that stays out of range is formatted again at every redraw: its line is said once, and
// again once it says something else.
TEST(NumberFormatting, AFigureOutOfRangeIsReportedOncePerChange) {
    platform::kernel::DebugCapture debug;
    // Six calls give three lines, one for each run of equal values. The last 123456 is reported
    // again because 234567 came between. The figure itself is dashes each time, printed line or
    // not.
    for (double value : {123456.0, 123456.0, 123456.0, 234567.0, 234567.0, 123456.0})
        EXPECT_EQ(formatNumber(value, L"W", 0).value, L"----");
    EXPECT_EQ(debug.text(),
              L"format number value out of range (displayDigits 123456000 with exponent 0)\r\n"
              L"format number value out of range (displayDigits 234567000 with exponent 0)\r\n"
              L"format number value out of range (displayDigits 123456000 with exponent 0)\r\n");
}

TEST(NumberFormatting, MantissaAndExponent) {
    struct Case {
        double value;
        int mantissa;
        int exponent;
    };
    // The value is mantissa / 1000 * 10^exponent, with four mantissa digits. 9999.6 rounds to
    // 10000, which carries into mantissa 1000 and exponent 4. Zero, NaN and infinity give 0 and 0.
    const Case cases[] = {
        {0.0012, 1200, -3}, {-1234.6, -1235, 3}, {9999.6, 1000, 4}, {1, 1000, 0},
        {0, 0, 0},          {nan, 0, 0},         {inf, 0, 0},       {-2.5e123, -2500, 123},
    };
    for (const Case& c : cases) {
        MantissaExponent me = toMantissaExponent(c.value);
        EXPECT_EQ(me.mantissa, c.mantissa) << c.value;
        EXPECT_EQ(me.exponent, c.exponent) << c.value;
    }
}

TEST(NumberFormatting, DisplayExponents) {
    // The second argument is the mantissa at which the next exponent takes over: 2999 stays at 3,
    // while 3000 moves to 4.
    EXPECT_EQ(displayExponent(2999, 3000), 3);
    EXPECT_EQ(displayExponent(3000, 3000), 4);
    // Values beyond the prefix table are held at its ends, 14 and -15.
    EXPECT_EQ(displayExponent(1e20, 3000), 14);
    EXPECT_EQ(displayExponent(1e-20, 3000), -15);
    // One exponent for each limit: 2800 is below 3000 but not below 2700, so the two differ. For
    // -0.0031 the mantissa 3100 passes both limits, and the sign plays no part.
    EXPECT_EQ(displayExponentPair(2800, 3000, 2700), std::make_pair(3, 4));
    EXPECT_EQ(displayExponentPair(-0.0031, 3000, 2700), std::make_pair(-2, -2));
}

TEST(NumberFormatting, Scientific) {
    struct Case {
        double value;
        std::wstring text;
    };
    // The exponent has a sign and at least two digits, growing to three for 2.5e123. NaN prints
    // like zero.
    const Case cases[] = {
        {0.001234, L"1.234e-03"}, {-5.6e12, L"-5.600e+12"}, {0, L"0.000e+00"},
        {2.5e123, L"2.500e+123"}, {1, L"1.000e+00"},        {nan, L"0.000e+00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatScientific(c.value), c.text) << c.value;
    }
}

// The general form is what a wide stream prints by default, byte for byte.
TEST(NumberFormatting, GeneralFormIsTheStreamsDefault) {
    // The values lie around the points where the default form changes: 123456 still fits six
    // significant digits but 1234567 does not, and 0.0001 stays plain while 1e-5 takes an
    // exponent.
    for (const double value : {0.0, 10.0, 11.3, -2.5, 0.1 + 0.2, 1234567.0, 123456.0, 1e-5, 0.0001,
                               3.14159265, 1e300, -1e-300, 99999.95, 5e-324}) {
        std::wostringstream stream;
        stream << value;
        EXPECT_EQ(formatGeneral(value), stream.str()) << value;
    }
}

TEST(NumberFormatting, NumbersWithAPrefix) {
    struct Case {
        std::wstring text;
        double value;
        std::wstring unit;
    };
    // A letter scales only as a prefix before a unit: "10fJ" is 10e-15 J, but "10fc" stays 10 with
    // no unit. In "1e" no digits follow, so the "e" is a unit and not an exponent. A space stops
    // the search for a prefix and stays in the unit, as in " W". Text without a number gives 0.
    const Case cases[] = {
        {L"3mW", 0.003, L"W"},     {L"300uW", 0.0003, L"W"},
        {L"10W", 10, L"W"},        {L"12", 12, L""},
        {L"5KW", 5000, L"W"},      {L"5kW", 5000, L"W"},
        {L"2\u00B5J", 2e-6, L"J"}, {L"10fc", 10, L""},
        {L"10fJ", 10e-15, L"J"},   {L" -2.5e1mJ", -0.025, L"J"},
        {L"1e", 1, L"e"},          {L"W", 0, L"W"},
        {L"30 W", 30, L" W"},      {L"1.5E+2GHz", 1.5e11, L"Hz"},
    };
    for (const Case& c : cases) {
        NumberWithUnit parsed = parseNumberWithPrefix(c.text);
        // Scaling by a prefix can be off in the last bits, so the comparison allows a few units in
        // the last place.
        EXPECT_DOUBLE_EQ(parsed.value, c.value) << testing::PrintToString(c.text);
        EXPECT_EQ(parsed.unit, c.unit) << testing::PrintToString(c.text);
    }
    EXPECT_EQ(prefixFactor(L"k"), 1e3);
    EXPECT_EQ(prefixFactor(L""), 1);
    EXPECT_EQ(prefixFactor(L"\u00B5"), 1e-6);
    // An unknown prefix gives NaN, which keeps it apart from the empty one, whose factor is 1.
    EXPECT_TRUE(std::isnan(prefixFactor(L"x")));
}

}  // namespace
