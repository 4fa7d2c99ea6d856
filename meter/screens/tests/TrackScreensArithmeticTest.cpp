/*
 * Checks the arithmetic behind the track screens without a display: how positions and scale labels
 * become text, and which positions the stability sampler takes and counts. Times are given to the
 * sampler as microsecond stamps, so no clock is needed. Whether a position is taken depends on its
 * stamp alone; whether it enters the statistics depends on its values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "meter/screens/measurement/StabilitySampler.h"
#include "meter/screens/measurement/TrackTexts.h"

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(TrackTexts, SignedTextsUseTheMinusSignAndAPlus) {
    EXPECT_EQ(formatMillimetres(true, 0.0, true), L"+0.00mm");
    // A value that reads as zero reads as the zero it shows.
    EXPECT_EQ(formatMillimetres(true, -0.004, true), L"+0.00mm");
    EXPECT_EQ(formatMillimetres(false, -0.004, true), L"0.00mm");
    EXPECT_EQ(formatMillimetres(true, -0.006, true), L"\u22120.01mm");
    EXPECT_EQ(formatMillimetres(true, -1.5, false), L"\u22121.50");
    EXPECT_EQ(formatMillimetres(true, 2.1, true), L"+2.10mm");
    // Without the signed form a negative value keeps the plain hyphen.
    EXPECT_EQ(formatMillimetres(false, -1.5, true), L"-1.50mm");
    EXPECT_EQ(formatMillimetres(true, nan, true), L"---   ");
    EXPECT_EQ(formatMillimetres(true, -inf, false), L"---   ");
}

TEST(TrackTexts, ScaleLabelsKeepTheHyphenAndLoseTrailingZeros) {
    const std::pair<double, const wchar_t*> cases[] = {
        {5.0, L"5"}, {-5.0, L"-5"}, {2.5, L"2.5"}, {-12.25, L"-12.25"}, {0.0, L"0"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(formatTrackScaleLabel(value), text);
    }
}

constexpr std::int64_t second = 1000000;

// The start at five seconds shows that elapsed time counts from the first position, not from stamp
// zero.
TEST(StabilitySampler, TheFirstPositionIsTakenAtOnceThenOnePerPeriod) {
    StabilitySampler sampler;
    EXPECT_TRUE(sampler.offer(5 * second, 1.0, 2.0));
    EXPECT_EQ(sampler.pointCount(), 1);
    EXPECT_EQ(sampler.elapsedSeconds(), 0);
    // Ten positions a second: one is taken per second.
    int taken = 0;
    for (int tenth = 1; tenth <= 30; ++tenth) {
        taken += sampler.offer(5 * second + tenth * second / 10, 1.0, 2.0) ? 1 : 0;
    }
    EXPECT_EQ(taken, 3);
    EXPECT_EQ(sampler.elapsedSeconds(), 3);
}

TEST(StabilitySampler, AfterAGapLatePositionsAreTakenUntilCaughtUp) {
    StabilitySampler sampler;
    sampler.offer(0, 0.0, 0.0);
    // Nothing for five seconds, then positions every tenth of a second.
    std::int64_t t = 5 * second;
    int taken = 0;
    // The positions at 5.0 to 5.4 s meet the due times 1 to 5 s and are taken; the one at 5.5 s
    // comes before the next due time of 6 s and ends the loop.
    while (sampler.offer(t, 0.0, 0.0)) {
        ++taken;
        t += second / 10;
    }
    EXPECT_EQ(taken, 5);
    EXPECT_EQ(sampler.elapsedSeconds(), 5);
    // The due time moved by whole periods, not to the late positions' times.
    EXPECT_FALSE(sampler.offer(5 * second + 9 * second / 10, 0.0, 0.0));
    EXPECT_TRUE(sampler.offer(6 * second, 0.0, 0.0));
}

TEST(StabilitySampler, StatisticsOfValidSamplesOnly) {
    StabilitySampler sampler;
    EXPECT_TRUE(std::isnan(sampler.xAverage()));
    EXPECT_TRUE(std::isnan(sampler.yDeviation()));
    sampler.offer(0, 1.0, -1.0);
    EXPECT_DOUBLE_EQ(sampler.xDeviation(), 0.0);
    EXPECT_TRUE(sampler.offer(1 * second, nan, 5.0));  // taken, but not counted
    sampler.offer(2 * second, 3.0, -3.0);
    EXPECT_EQ(sampler.pointCount(), 2);
    EXPECT_DOUBLE_EQ(sampler.xMinimum(), 1.0);
    EXPECT_DOUBLE_EQ(sampler.xMaximum(), 3.0);
    EXPECT_DOUBLE_EQ(sampler.yMinimum(), -3.0);
    EXPECT_DOUBLE_EQ(sampler.yMaximum(), -1.0);
    EXPECT_DOUBLE_EQ(sampler.xAverage(), 2.0);
    EXPECT_DOUBLE_EQ(sampler.yAverage(), -2.0);
    // The divisor is n - 1: the squared distances of 1 and 3 from their mean add up to 2, divided
    // by 1.
    EXPECT_DOUBLE_EQ(sampler.xDeviation(), std::sqrt(2.0));
    // The uncounted position still used up its period, so time moves on although the count does
    // not.
    EXPECT_EQ(sampler.elapsedSeconds(), 2);
}

TEST(StabilitySampler, APeriodChangeKeepsTheSamplesAndResetStartsOver) {
    StabilitySampler sampler;
    sampler.offer(0, 1.0, 1.0);
    // The new period applies from the sample already taken: due at 3 s, not at 1 s.
    sampler.setPeriod(3);
    EXPECT_FALSE(sampler.offer(2 * second, 1.0, 1.0));
    EXPECT_TRUE(sampler.offer(3 * second, 2.0, 2.0));
    EXPECT_EQ(sampler.pointCount(), 2);
    EXPECT_EQ(sampler.elapsedSeconds(), 3);

    sampler.reset();
    EXPECT_EQ(sampler.periodSeconds(), 1);
    EXPECT_EQ(sampler.pointCount(), 0);
    EXPECT_TRUE(std::isnan(sampler.xMinimum()));
    EXPECT_TRUE(sampler.offer(100 * second, 1.0, 1.0));
    EXPECT_EQ(sampler.elapsedSeconds(), 0);
}

TEST(StabilitySampler, AVarianceRoundedBelowZeroGivesANumber) {
    // Three equal values whose square sum came out a little below sum² / n.
    double deviation = StabilitySampler::standardDeviation(0.3, 0.0299999, 3);
    EXPECT_FALSE(std::isnan(deviation));
    EXPECT_NEAR(deviation, 0.0, 1e-3);
    // A single sample would divide by n - 1 = 0; the result is set to zero instead.
    EXPECT_DOUBLE_EQ(StabilitySampler::standardDeviation(5.0, 25.0, 1), 0.0);
}

}  // namespace
