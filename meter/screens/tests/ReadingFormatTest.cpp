/*
 * Checks how numbers become text on the measurement screens. The first tests give ReadingFormat a
 * mode, a base unit, a reference flag and a power of ten, then compare the digits and unit it
 * returns, its placeholder and its scale labels. The rest cover the free functions for status
 * words, frequencies, counts, clocks and stop modes, run with the English strings in use. Expected
 * texts are literal, so a change in rounding, padding or prefix choice shows up as a failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ScreenStrings.h"
#include "meter/core/FatalPolicy.h"
#include "meter/screens/measurement/MeasurementTexts.h"
#include "meter/screens/measurement/ReadingFormat.h"

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(ReadingFormat, EachDisplayModeFormatsAndReservesItsOwnWidth) {
    struct Case {
        const char* name;
        ReadingFormat format;
        double value;
        FormattedNumber reading;
        FormattedNumber placeholder;
    };
    // The placeholder shows eights behind a minus sign, and a W fills the prefix's place before
    // the unit: "WJ" holds room for "mJ". With a reference the reading ends in dB, yet the
    // placeholder keeps the longer dBm.
    const Case cases[] = {
        {"plain, at the range's milliwatts",
         {0, L"W", false, -3},
         0.0015,
         {L"1.500", L"mW"},
         {L"-8.888", L"WW"}},
        {"dBm without a reference",
         {1, L"W", false, -3},
         -12.345,
         {L"-12.35", L"dBm"},
         {L"-88.88", L"dBm"}},
        {"dBm with a reference", {1, L"W", true, -3}, 3.0, {L"3.00", L"dB"}, {L"-88.88", L"dBm"}},
        {"exposure, at the value's own prefix",
         {2, L"J", false, 0},
         0.0025,
         {L"2.500", L"mJ"},
         {L"-8.888", L"WJ"}},
        {"scale factor, as plain", {3, L"W", false, 0}, 2.5, {L"2.500", L"W"}, {L"-8.888", L"WW"}},
        {"normalized, no unit", {4, L"W", false, 0}, 0.5, {L"0.500", L""}, {L"-8.888", L""}},
        {"density, per square centimetre",
         {5, L"W", false, 0},
         2.0,
         {L"2.000", L"W/cm\u00B2"},
         {L"-8.888", L"WW/cm\u00B2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.format.format(c.value, ReadingFormat::rangeStyle), c.reading);
        EXPECT_EQ(c.format.placeholder(), c.placeholder);
    }
}

TEST(ReadingFormat, StylesChooseTheExponentInThePlainModes) {
    ReadingFormat format(0, L"W", false, 0);
    // 0.0123 W at the range's exponent 0 keeps three decimals and loses its last digits; the
    // automatic style takes the value's own prefix and shows 12.30 mW.
    EXPECT_EQ(format.format(0.0123, ReadingFormat::rangeStyle), (FormattedNumber{L"0.012", L"W"}));
    EXPECT_EQ(format.format(0.0123, ReadingFormat::autoStyle), (FormattedNumber{L"12.30", L"mW"}));
    // The statistics keep the range's exponent unless the value's own is larger.
    EXPECT_EQ(format.format(0.0123, ReadingFormat::statisticsStyle),
              (FormattedNumber{L"0.012", L"W"}));
    EXPECT_EQ(format.format(12.3, ReadingFormat::statisticsStyle),
              (FormattedNumber{L"12.30", L"W"}));
    // Not-a-number gives empty digits; the unit is left unchecked.
    EXPECT_EQ(format.format(nan, ReadingFormat::rangeStyle).value, L"");
}

TEST(ReadingFormat, ScaleLabelsLoseTheirTrailingZeros) {
    ReadingFormat format(0, L"W", false, 0);
    EXPECT_EQ(format.scaleLabel(3.0), L"3");
    EXPECT_EQ(format.scaleLabel(1.5), L"1.5");
    EXPECT_EQ(format.scaleLabel(0.0), L"0");
    // The label is scaled by the prefix for the exponent, which goes down to a multiple of three:
    // -1 gives milli, so 0.3 reads 300, while 1 stays at the plain unit and 20 reads 20.
    EXPECT_EQ(ReadingFormat(0, L"W", false, -1).scaleLabel(0.3), L"300");
    EXPECT_EQ(ReadingFormat(0, L"W", false, 1).scaleLabel(20.0), L"20");
    EXPECT_EQ(trimTrailingZeros(L"----"), L"----");
    // Zeros are dropped only after a decimal point, otherwise 100 would shrink to 1.
    EXPECT_EQ(trimTrailingZeros(L"100"), L"100");
    EXPECT_EQ(trimTrailingZeros(L"0.3000"), L"0.3");
}

// A zoom of a fifth of a 0 to 3 scale around 0.3 gives a minimum a rounding error below zero.
TEST(ReadingFormat, AZeroLabelHasNoSign) {
    const double justBelowZero = 0.3 - (3.0 - 0.0) * 0.1;
    // Guards the premise: if the subtraction gave exactly zero, the label check below would prove
    // nothing about the sign.
    ASSERT_LT(justBelowZero, 0.0);
    EXPECT_EQ(ReadingFormat(0, L"W", false, 0).scaleLabel(justBelowZero), L"0");
    EXPECT_EQ(ReadingFormat(0, L"W", false, -1).scaleLabel(-1e-9), L"0");
    EXPECT_EQ(trimTrailingZeros(L"-0.00"), L"0");
    EXPECT_EQ(trimTrailingZeros(L"-0.50"), L"-0.5");
    EXPECT_EQ(trimTrailingZeros(L"-10.0"), L"-10");
}

TEST(ReadingFormat, AModeOutsideTheTableIsAFatalCheck) {
    // Modes 0 to 5 are valid, so 6 is the first beyond them. Construction lies outside the try
    // because it must accept the mode; the check comes on use.
    ReadingFormat format(6, L"W", false, 0);
    try {
        format.format(1.0, ReadingFormat::rangeStyle);
        ADD_FAILURE() << "no fatal stop";
    } catch (const FatalStop& stop) {
        // The expected text stops before the number, so the check can move within its source
        // without failing this test.
        EXPECT_NE(stop.line().find(L"FAILED: readingDisplayMode() failed! in "
                                   L"'UiManagerMeasurementScreenState' at line "),
                  std::wstring::npos);
    }
    EXPECT_THROW(format.placeholder(), FatalStop);
}

class MeasurementTextsTest : public testing::Test {
protected:
    MeasurementTextsTest() { useEnglishStrings(); }
};

TEST_F(MeasurementTextsTest, StatusWords) {
    // Codes without a word, negative ones included, give an empty text and no failure.
    const std::pair<int, const wchar_t*> cases[] = {
        {0, L""}, {1, L"OVER"}, {2, L"Over"},  {3, L"over"},  {4, L"SAT"},
        {5, L""}, {7, L""},     {10, L"Over"}, {11, L"Over"}, {-1, L""},
    };
    for (const auto& [status, text] : cases) {
        SCOPED_TRACE(status);
        EXPECT_EQ(readingStatusText(status).text(), text);
    }
}

TEST_F(MeasurementTextsTest, FrequenciesMoveUpAPrefixPlaceFromAMantissaOfFiveThousand) {
    EXPECT_EQ(formatFrequency(10.0), L"10.00Hz");
    EXPECT_EQ(formatFrequency(4999.0), L"4.999kHz");
    EXPECT_EQ(formatFrequency(5000.0), L"5.00kHz");
    EXPECT_EQ(formatFrequency(499.9), L"499.9Hz");
    EXPECT_EQ(formatFrequency(500.0), L"0.500kHz");
}

TEST_F(MeasurementTextsTest, CountsFromOneThousandTakeAPrefix) {
    EXPECT_EQ(countText(0), L"0");
    EXPECT_EQ(countText(999), L"999");
    EXPECT_EQ(countText(1000), L"1.000k");
    EXPECT_EQ(countText(123456), L"123.5k");
    // This count exceeds 32 bits, so the parameter has to be a 64-bit type.
    EXPECT_EQ(countText(5000000000ULL), L"5.000G");
}

TEST_F(MeasurementTextsTest, ClocksAndElapsedTimes) {
    EXPECT_EQ(clockText(3661), L"01:01:01");
    EXPECT_EQ(clockText(0), L"00:00:00");
    EXPECT_EQ(clockText(360000), L"100:00:00");
    // The second argument is the least number of hour digits; without it the hours take two, and
    // more when needed, as in 100:00:00 above.
    EXPECT_EQ(clockText(5 * 3600, 3), L"005:00:00");
    EXPECT_EQ(formatElapsedTime(0), L"000:00:00");
    // Elapsed time is in microseconds. The ULL keeps the product in 64 bits: 359999 seconds times
    // 1000000 would overflow a 32-bit int.
    EXPECT_EQ(formatElapsedTime((99ULL * 3600 + 59 * 60 + 59) * 1000000), L"099:59:59");
    // The hours wrap at one hundred.
    EXPECT_EQ(formatElapsedTime(100ULL * 3600 * 1000000), L"000:00:00");
    // Part seconds are cut off, not rounded: 1.999999 s still shows one second.
    EXPECT_EQ(formatElapsedTime(1999999), L"000:00:01");
}

// One settings object serves all the modes, so the duration is still set when mode 2 is tested and
// must not appear in its text.
TEST_F(MeasurementTextsTest, StopModes) {
    LogSettings settings;
    settings.stopMode = 0;
    EXPECT_EQ(stopModeText(settings), L"Manually");
    settings.stopMode = 1;
    settings.durationSeconds = 3 * 3600 + 4 * 60 + 5;
    EXPECT_EQ(stopModeText(settings), L"After 03:04:05");
    settings.stopMode = 2;
    settings.pointCount = 25000;
    EXPECT_EQ(stopModeText(settings), L"At 25000 Readings");
    // An unknown mode yields no value at all, which callers can tell from an empty text.
    settings.stopMode = 3;
    EXPECT_EQ(stopModeText(settings), std::nullopt);
}

}  // namespace
