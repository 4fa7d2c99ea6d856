// Streamed readings through the head thread and the manager: the records the head's lines give
// in each measuring mode.

#include <gtest/gtest.h>

#include <cmath>

#include "AmManagerFixture.h"

namespace {

class AmManagerReadingsTest : public AmManagerFixture {
protected:
    // Identifies the head in `mode` (a thermopile offering the sample and both pulse modes) and
    // starts the stream.
    void startStreamingIn(int mode) {
        sim::head::HeadProfile profile = sim::head::HeadProfile::thermopile();
        profile.modes = {2, 4, 10};
        profile.mode = mode;
        head.setProfile(profile);
        startAndIdentify();
        manager->startStream(true);
        settle();
    }

    // The blocks as the head would send them (marker first), each read as one.
    void stream(const std::vector<std::string>& blocks) {
        for (const std::string& block : blocks) {
            head.queueStreamBlock("@" + block);
        }
    }

    template <class Records>
    void awaitRecords(const Records& records, std::size_t count) {
        processUntil([&] { return records.size() >= count; });
    }
};

TEST_F(AmManagerReadingsTest, SamplesCarryTheirKeys) {
    startStreamingIn(2);
    stream({"*1.5E-003 FREQ 1000 T FFFFF0\r\n*2.5 F 8000 X 1.25 Y -2 S 3 T 10\r\n",
            "*Over T 30\r\n*SAT\r\n* OVER\r\nX 3\r\n*\r\n*7 Q 9 T 50\r\n"});
    awaitRecords(events.samples, 5);
    const std::vector<HeadSample>& samples = events.samples;
    ASSERT_EQ(samples.size(), 5u);
    EXPECT_EQ(samples[0].value, 1.5e-3);
    EXPECT_EQ(samples[0].frequency, 1000.0);
    EXPECT_FALSE(samples[0].hasPosition);
    EXPECT_NE(samples[0].time, 0);
    // Across the wrap of the head's 24-bit microsecond counter.
    EXPECT_EQ(samples[1].time - samples[0].time, 0x20);
    EXPECT_TRUE(std::isnan(samples[1].frequency));
    EXPECT_TRUE(samples[1].hasPosition);
    EXPECT_EQ(samples[1].flags, 0x8000u);
    EXPECT_EQ(samples[1].x, 1.25);
    EXPECT_EQ(samples[1].y, -2.0);
    EXPECT_EQ(samples[1].size, 3.0);
    EXPECT_EQ(samples[2].status, 2);
    EXPECT_EQ(samples[2].value, 0.0);
    EXPECT_EQ(samples[2].time - samples[0].time, 0x40);
    EXPECT_EQ(samples[3].status, 4);
    // A status word without a time stamp takes the time it came, never one before the last.
    EXPECT_GE(samples[3].time, samples[2].time);
    // "OVER" is no status word, and a line without "*" gives nothing; unknown keys are skipped.
    EXPECT_EQ(samples[4].value, 7.0);
    EXPECT_EQ(samples[4].time - samples[0].time, 0x60);
}

TEST_F(AmManagerReadingsTest, LinesOfSeveralBlocksKeepTheirOrder) {
    startStreamingIn(2);
    stream({"*1\r\n*2\r\n", "*3\r\n", "*4\r\n*5\r\n"});
    awaitRecords(events.samples, 5);
    for (std::size_t i = 0; i < events.samples.size(); ++i) {
        EXPECT_EQ(events.samples[i].value, static_cast<double>(i + 1));
    }
}

TEST_F(AmManagerReadingsTest, ModeFourGivesPulsesWithTheMiddleNumber) {
    startStreamingIn(4);
    stream({"*1.5E-003 7 9\r\n*2.0E-003 9\r\n*SUMMING\r\n"});
    awaitRecords(events.pulses, 2);
    ASSERT_EQ(events.pulses.size(), 2u);
    EXPECT_EQ(events.pulses[0].value, 1.5e-3);
    EXPECT_EQ(events.pulses[0].middleInteger, 7);
    EXPECT_EQ(events.pulses[0].trailingInteger, 9);
    EXPECT_TRUE(std::isnan(events.pulses[0].frequency));
    // The line with one number is dropped.
    EXPECT_EQ(events.pulses[1].status, 8);
    EXPECT_EQ(events.pulses[1].value, 0.0);
    EXPECT_TRUE(events.samples.empty());
}

TEST_F(AmManagerReadingsTest, ModeTenGivesPulsesWithTheTrailingNumber) {
    startStreamingIn(10);
    stream({"*2.0E-003 9\r\n"});
    awaitRecords(events.pulses, 1);
    EXPECT_EQ(events.pulses[0].value, 2e-3);
    EXPECT_EQ(events.pulses[0].middleInteger, 0);
    EXPECT_EQ(events.pulses[0].trailingInteger, 9);
}

TEST_F(AmManagerReadingsTest, WithoutAPublishedModeReadingsAreDropped) {
    head.setProfile(sim::head::HeadProfile::pyroelectricEnergy());
    startAndIdentify();
    manager->startStream(false);
    settle();
    stream({"*1.5E-003 10\r\n"});
    processUntil(
        [&] { return debug.contains(L"Streaming: Readings with no measurement mode!\r\n"); });
    EXPECT_TRUE(events.pulses.empty());
    EXPECT_TRUE(events.samples.empty());
}

TEST_F(AmManagerReadingsTest, TheHostReadsTheStreamWhileItAsksForIt) {
    startStreamingIn(2);
    manager->setPcContinuousSendMode(true);
    settle();
    stream({"*1\r\n"});
    processUntil([&] { return !events.hostStream.empty() && !events.samples.empty(); });
    EXPECT_EQ(events.hostStream[0], "*1\r\n");
}

// The host takes the stream a line at a time, whatever the head put into one block; each line
// keeps what the head wrote, its line end included, and a last line without one stays whole.
TEST_F(AmManagerReadingsTest, TheHostGetsTheStreamALineAtATime) {
    startStreamingIn(2);
    manager->setPcContinuousSendMode(true);
    settle();
    stream({"*1\n*2 T 10\n*3\n", "*4\r\n*Over", "\n"});
    awaitRecords(events.samples, 5);
    // The last block follows the others; the head thread serves its blocks before the commands.
    settle();
    EXPECT_EQ(events.hostStream,
              (std::vector<std::string>{"*1\n", "*2 T 10\n", "*3\n", "*4\r\n", "*Over", "\n"}));
}

}  // namespace
