#include <gtest/gtest.h>

#include "meter/head/StreamClock.h"

namespace {

constexpr std::int64_t counterRange = 1 << 24;

TEST(StreamClock, FirstSampleTakesTheReceiveTime) {
    StreamClock clock;
    EXPECT_EQ(clock.extend(5'000'000, 1234), 5'000'000);
}

TEST(StreamClock, HeadCounterWrapBetweenTwoSamples) {
    StreamClock clock;
    std::int64_t first = clock.extend(7'000'000, 16777200);
    std::int64_t second = clock.extend(7'000'036, 20);
    EXPECT_EQ(second - first, 36);
}

TEST(StreamClock, ResultsAdvanceAsTheHeadsCounterDoes) {
    StreamClock clock;
    std::int64_t first = clock.extend(1'000'000, 100);
    // One tick of the meter's millisecond clock, but 1250 µs on the head.
    EXPECT_EQ(clock.extend(1'001'000, 1350) - first, 1250);
    EXPECT_EQ(clock.extend(1'002'000, 2600) - first, 2500);
}

TEST(StreamClock, StaysOnTheHeadsCountAcrossManyWraps) {
    StreamClock clock;
    const std::int64_t start = 40'000'000;
    std::int64_t first = clock.extend(start, 0xFFFF00);
    // Samples every 0.4 s for a minute: the counter wraps about four times, and the meter reads
    // each sample up to 3 ms late.
    for (std::int64_t k = 1; k <= 150; ++k) {
        std::int64_t headElapsed = k * 400'000;
        auto stamp = static_cast<std::uint32_t>((0xFFFF00 + headElapsed) % counterRange);
        std::int64_t receive = start + headElapsed + (k % 4) * 1000;
        ASSERT_EQ(clock.extend(receive, stamp) - first, headElapsed) << k;
    }
}

TEST(StreamClock, ANewClockStartsANewSession) {
    StreamClock clock;
    clock.extend(1'000'000, 500);
    clock = StreamClock();
    EXPECT_EQ(clock.extend(9'000'000, 3), 9'000'000);
}

// A sample without a stamp: the time it was read, moved as the stamped ones are moved onto the
// head's counter; and no sample of a session gets a time before the one of the sample before it.
TEST(StreamClock, AnUnstampedSampleTakesItsReceiveTimeOnTheHeadsCountAndNoTimeGoesBack) {
    StreamClock clock;
    EXPECT_EQ(clock.unstamped(2'000'000), 2'000'000);
    EXPECT_EQ(clock.extend(2'100'000, 1000), 2'100'000);
    // The head's counter runs 2 ms ahead of the meter's reading of it.
    EXPECT_EQ(clock.extend(2'150'000, 53000), 2'152'000);
    EXPECT_EQ(clock.unstamped(2'250'000), 2'252'000);
    // Stamped before the unstamped sample was read: it keeps that one's time.
    EXPECT_EQ(clock.extend(2'260'000, 143000), 2'252'000);
    EXPECT_EQ(clock.extend(2'300'000, 203000), 2'302'000);
}

}  // namespace
