/*
 * Feeds blocks of head text to the stream text parser and checks the samples and pulses its
 * callbacks deliver. One stream clock goes into each parse call of a test, so the times of a later
 * block build on the stamps and receive times of the earlier ones. The record kind passed in
 * decides whether a line is read as a sample or as a pulse. Lines that do not fit the kind are
 * expected to vanish without a record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "meter/head/StreamTextParser.h"

namespace {

class StreamTextParserTest : public testing::Test {
protected:
    // Blocks parsed one after the other in a test share the clock and add to the same vectors; a
    // test that wants a fresh list clears it itself.
    void parse(std::string_view text, StreamTextParser::Records records,
               std::int64_t receiveTime = 0) {
        parser.parse(text, records, clock, receiveTime);
    }

    std::vector<HeadSample> samples;
    std::vector<HeadPulse> pulses;
    StreamClock clock;
    // The callbacks push into the vectors above, which are declared first so that they outlive the
    // parser.
    StreamTextParser parser{[this](const HeadSample& s) { samples.push_back(s); },
                            [this](const HeadPulse& p) { pulses.push_back(p); }};
};

using Records = StreamTextParser::Records;

TEST_F(StreamTextParserTest, ModesChooseTheRecords) {
    EXPECT_EQ(StreamTextParser::recordsForMode(4), Records::pulsesWithMiddle);
    EXPECT_EQ(StreamTextParser::recordsForMode(10), Records::pulses);
    EXPECT_EQ(StreamTextParser::recordsForMode(2), Records::samples);
    EXPECT_EQ(StreamTextParser::recordsForMode(16), Records::samples);
}

TEST_F(StreamTextParserTest, SampleWithEveryKey) {
    // FREQ is read as decimal and F as hexadecimal, and since both begin with F the two checks
    // would show one key being taken for the other.
    parse("*1.5E-3 FREQ 1000 F 8000 X 0.25 Y -0.5 S 2.5 Q 7\r\n", Records::samples);
    ASSERT_EQ(samples.size(), 1u);
    const HeadSample& s = samples[0];
    EXPECT_DOUBLE_EQ(s.value, 1.5e-3);
    EXPECT_EQ(s.status, 0);
    EXPECT_DOUBLE_EQ(s.frequency, 1000.0);
    EXPECT_EQ(s.flags, 0x8000u);
    EXPECT_TRUE(s.hasPosition);
    EXPECT_DOUBLE_EQ(s.x, 0.25);
    EXPECT_DOUBLE_EQ(s.y, -0.5);
    EXPECT_DOUBLE_EQ(s.size, 2.5);
    // There is no T key, so the sample takes the default receive time of 0.
    EXPECT_EQ(s.time, 0);
}

TEST_F(StreamTextParserTest, PlainSampleHasNoFrequencyNoPositionAndTheTimeItCame) {
    parse("*  -2.25\r\n", Records::samples, 4'000'000);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_DOUBLE_EQ(samples[0].value, -2.25);
    EXPECT_TRUE(std::isnan(samples[0].frequency));
    EXPECT_FALSE(samples[0].hasPosition);
    EXPECT_EQ(samples[0].time, 4'000'000);
}

// A status word comes without a stamp: it takes the time its block was read, on the clock of the
// stamped samples around it, and never a time before theirs.
TEST_F(StreamTextParserTest, AStatusWordTakesTheTimeItCameOnTheStampedSamplesClock) {
    // T is hexadecimal: 13980 less 100 is 80000 ticks, so the second sample lies at 3'080'000
    // although its block was read at 3'075'000.
    parse("*1.0 T 100\r\n", Records::samples, 3'000'000);
    // The head's counter runs 5 ms ahead of the meter's reading of it.
    parse("*2.0 T 13980\r\n*Over\r\n", Records::samples, 3'075'000);
    parse("*Over\r\n*3.0 T 188E0\r\n", Records::samples, 3'200'000);
    ASSERT_EQ(samples.size(), 5u);
    EXPECT_EQ(samples[1].time, 3'080'000);
    EXPECT_EQ(samples[2].time, 3'080'000);
    EXPECT_EQ(samples[3].time, 3'205'000);
    // Stamped at 3.100 s, before the status word came: it keeps the status word's time.
    EXPECT_EQ(samples[4].time, 3'205'000);
}

TEST_F(StreamTextParserTest, TimeKeyGoesThroughTheStreamClock) {
    // The stamp wraps at 24 bits: 10 ticks (hex) up to the wrap and 10 after it make 20.
    parse("*1.0 T FFFFF0\r\n*2.0 T 10\r\n", Records::samples, 3'000'000);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].time, 3'000'000);
    EXPECT_EQ(samples[1].time - samples[0].time, 0x20);
}

TEST_F(StreamTextParserTest, StatusWordsAreCaseSensitivePrefixes) {
    // Six lines go in and five samples come out, so one of these texts gives no record.
    parse("*Over\r\n*over\r\n*SAT F 8000\r\n*PEAK OVER\r\n*OVER\r\n*ENERGY OVER\r\n",
          Records::samples);
    ASSERT_EQ(samples.size(), 5u);
    EXPECT_EQ(samples[0].status, 2);
    EXPECT_EQ(samples[1].status, 3);
    EXPECT_EQ(samples[2].status, 4);
    EXPECT_TRUE(samples[2].hasPosition);
    EXPECT_EQ(samples[3].status, 10);
    EXPECT_EQ(samples[4].status, 11);
    EXPECT_EQ(samples[4].value, 0.0);
}

TEST_F(StreamTextParserTest, LinesWithoutTheStarOrWithoutANumberGiveNothing) {
    // The last line has no line end and still counts, and a lone line feed separates lines as well
    // as a CR LF pair does.
    parse("1.5\r\n*\r\n\r\n*   \r\n* abc\r\n  \n*2.0", Records::samples);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_DOUBLE_EQ(samples[0].value, 2.0);
}

TEST_F(StreamTextParserTest, PulseModesReadTheirIntegers) {
    // The last line has a value but no integer and gives no pulse, while the status word needs
    // neither.
    parse("*2.5E-3 17\r\n*1.0 4 18\r\n*SUMMING\r\n*3.0\r\n", Records::pulses);
    ASSERT_EQ(pulses.size(), 3u);
    EXPECT_DOUBLE_EQ(pulses[0].value, 2.5e-3);
    EXPECT_EQ(pulses[0].trailingInteger, 17);
    EXPECT_EQ(pulses[0].middleInteger, 0);
    // A dose line may carry its pulse count between the value and the run time.
    EXPECT_EQ(pulses[1].middleInteger, 4);
    EXPECT_EQ(pulses[1].trailingInteger, 18);
    EXPECT_EQ(pulses[2].status, 8);
    EXPECT_EQ(pulses[2].value, 0.0);
    EXPECT_TRUE(std::isnan(pulses[2].frequency));

    pulses.clear();
    // Here both integers are required, so the first line, accepted above, is dropped.
    parse("*2.5E-3 17\r\n*1.0 4 18\r\n", Records::pulsesWithMiddle);
    ASSERT_EQ(pulses.size(), 1u);
    EXPECT_EQ(pulses[0].middleInteger, 4);
    EXPECT_EQ(pulses[0].trailingInteger, 18);
}

}  // namespace
