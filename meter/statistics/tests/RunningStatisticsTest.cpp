/*
 * Feeds short series to RunningStatistics and checks the figures of its snapshot. Only readings of
 * status 0 may move minimum, maximum, mean and deviation, and a figure without enough values has
 * to be not-a-number, not 0. Further tests cover rounding, where a sum of squares would lose its
 * digits, and the restart after a reset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "meter/statistics/RunningStatistics.h"

namespace {

struct Reading {
    double value;
    int status;
};

// The minimum and maximum start at plus and minus infinity inside the class. With no valid value
// the maximum stays below the minimum, so snapshot() leaves its not-a-number defaults and the
// infinities do not get out.
TEST(RunningStatistics, EmptySnapshotHasNoValues) {
    RunningStatistics statistics;
    StatisticsSnapshot snapshot = statistics.snapshot();
    EXPECT_TRUE(std::isnan(snapshot.minimum));
    EXPECT_TRUE(std::isnan(snapshot.maximum));
    EXPECT_TRUE(std::isnan(snapshot.mean));
    EXPECT_TRUE(std::isnan(snapshot.standardDeviation));
    EXPECT_EQ(snapshot.count, 0u);
    EXPECT_EQ(snapshot.overrangeCount, 0u);
}

TEST(RunningStatistics, SeriesByStatus) {
    struct Case {
        const char* what;
        std::vector<Reading> readings;
        double minimum, maximum, mean, deviation;
        std::uint64_t count, overrange;
    };
    const double nan = std::nan("");
    // For 1 to 4 the mean is 2.5 and the squared distances are 2.25 + 0.25 + 0.25 + 2.25 = 5,
    // divided by 4 - 1. The negative series also shows that the maximum does not start at 0, and
    // the 9.0 readings that an out-of-range value leaves the maximum at 1.0.
    const Case cases[] = {
        {"one value: no deviation", {{2.0, 0}}, 2.0, 2.0, 2.0, nan, 1, 0},
        {"sample deviation", {{1.0, 0}, {2.0, 0}, {3.0, 0}, {4.0, 0}}, 1.0, 4.0, 2.5,
         std::sqrt(5.0 / 3.0), 4, 0},
        {"negative values", {{-3.0, 0}, {-1.0, 0}}, -3.0, -1.0, -2.0, std::sqrt(2.0), 2, 0},
        {"out-of-range statuses count apart",
         {{1.0, 0}, {9.0, 1}, {9.0, 2}, {9.0, 3}, {9.0, 4}, {9.0, 10}, {9.0, 11}}, 1.0, 1.0, 1.0,
         nan, 1, 6},
        {"missed, timeout and unfinished readings count nowhere",
         {{5.0, 5}, {5.0, 9}, {5.0, 6}, {5.0, 7}, {5.0, 8}}, nan, nan, nan, nan, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunningStatistics statistics;
        for (const Reading& r : c.readings) statistics.add(r.value, r.status);
        StatisticsSnapshot s = statistics.snapshot();
        // A missing minimum stands for maximum and mean too, since one valid value gives all
        // three. The deviation needs two and is checked on its own.
        if (std::isnan(c.minimum)) {
            EXPECT_TRUE(std::isnan(s.minimum) && std::isnan(s.maximum) && std::isnan(s.mean));
        } else {
            EXPECT_DOUBLE_EQ(s.minimum, c.minimum);
            EXPECT_DOUBLE_EQ(s.maximum, c.maximum);
            EXPECT_DOUBLE_EQ(s.mean, c.mean);
        }
        if (std::isnan(c.deviation)) {
            EXPECT_TRUE(std::isnan(s.standardDeviation));
        } else {
            EXPECT_DOUBLE_EQ(s.standardDeviation, c.deviation);
        }
        EXPECT_EQ(s.count, c.count);
        EXPECT_EQ(s.overrangeCount, c.overrange);
    }
}

// The first value sets the mean to exactly 0.1, so each later distance is 0. Taking the square of
// the sum from a sum of squares could leave a tiny negative rest, whose root is not-a-number.
TEST(RunningStatistics, ConstantSeriesHasZeroDeviationDespiteRounding) {
    RunningStatistics statistics;
    for (int i = 0; i < 1000; ++i) statistics.add(0.1, 0);
    double deviation = statistics.standardDeviation();
    EXPECT_FALSE(std::isnan(deviation));
    EXPECT_LT(deviation, 1e-6);
}

// Values that no sum of squares keeps apart from the square of their sum: a constant series
// deviates by exactly nothing, and a small spread on a large value keeps its digits.
TEST(RunningStatistics, MeanAndDeviationDoNotCancel) {
    const struct {
        const char* name;
        std::vector<double> values;
        double mean;
        double deviation;
    } cases[] = {
        {"200 x 27.3", std::vector<double>(200, 27.3), 27.3, 0.0},
        {"500 x 1.889", std::vector<double>(500, 1.889), 1.889, 0.0},
        {"1e9 +- 1", {1e9 + 1, 1e9 - 1, 1e9 + 1, 1e9 - 1}, 1e9, std::sqrt(4.0 / 3.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunningStatistics statistics;
        for (double value : c.values) statistics.add(value, 0);
        const StatisticsSnapshot s = statistics.snapshot();
        EXPECT_DOUBLE_EQ(s.mean, c.mean);
        EXPECT_DOUBLE_EQ(s.standardDeviation, c.deviation);
    }
}

TEST(RunningStatistics, ResetStartsAgain) {
    RunningStatistics statistics;
    statistics.add(7.0, 0);
    statistics.add(7.0, 2);
    statistics.reset();
    // Anything left of the 7.0 readings would show: a maximum of 7.0, a count of 2 or an
    // out-of-range count of 1.
    statistics.add(3.0, 0);
    StatisticsSnapshot s = statistics.snapshot();
    EXPECT_EQ(s.minimum, 3.0);
    EXPECT_EQ(s.maximum, 3.0);
    EXPECT_EQ(s.count, 1u);
    EXPECT_EQ(s.overrangeCount, 0u);
}

}  // namespace
