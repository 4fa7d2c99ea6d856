#include <gtest/gtest.h>

#include <limits>

#include "meter/screens/measurement/ScaleArithmetic.h"

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(ReadingLevel, AValueAtALimitBelongsToTheLevelAbove) {
    const std::array<double, 3> limits{0.30, 0.60, 0.90};
    const std::pair<double, int> cases[] = {
        {nan, 0}, {-1.0, 1}, {0.0, 1},  {0.299, 1}, {0.30, 2}, {0.5999, 2},
        {0.60, 3}, {0.90, 4}, {1.5, 4}, {inf, 4},
    };
    for (const auto& [value, level] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(readingLevel(value * 10.0, 10.0, limits), level);
    }
    // Without a full scale the share is not a number.
    EXPECT_EQ(readingLevel(0.0, 0.0, limits), 4);
}

TEST(Zoom, AFifthOfTheScaleAroundTheReading) {
    std::optional<ZoomLimits> zoom = zoomAround(1.5, 0.0, 3.0);
    ASSERT_TRUE(zoom);
    EXPECT_DOUBLE_EQ(zoom->minimum, 1.2);
    EXPECT_DOUBLE_EQ(zoom->maximum, 1.8);
    zoom = zoomAround(-40.0, -60.0, 40.0);
    ASSERT_TRUE(zoom);
    EXPECT_DOUBLE_EQ(zoom->minimum, -50.0);
    EXPECT_DOUBLE_EQ(zoom->maximum, -30.0);
    EXPECT_FALSE(zoomAround(nan, 0.0, 3.0));
    EXPECT_FALSE(zoomAround(inf, 0.0, 3.0));
}

void expectWindow(const GraphWindow& window, double minimum, double maximum) {
    EXPECT_DOUBLE_EQ(window.minimum(), minimum);
    EXPECT_DOUBLE_EQ(window.maximum(), maximum);
}

// For windows whose limits are sums of decimal fractions.
void expectWindowNear(const GraphWindow& window, double minimum, double maximum) {
    EXPECT_NEAR(window.minimum(), minimum, 1e-12);
    EXPECT_NEAR(window.maximum(), maximum, 1e-12);
}

TEST(GraphWindow, ANarrowRateRecentresOnlyOnReadingsOutsideTheWindow) {
    GraphWindow window;
    window.reset(0.0, 3.0);
    EXPECT_FALSE(window.follow(5.0, 0.0, 3.0));  // 100 %: the scale stays
    expectWindow(window, 0.0, 3.0);

    window.cycleRate(0.0, 3.0);
    EXPECT_DOUBLE_EQ(window.rate(), 0.5);
    EXPECT_TRUE(window.centre(2.0, 0.0, 3.0));
    expectWindow(window, 1.0, 3.0);
    EXPECT_FALSE(window.follow(2.9, 0.0, 3.0));
    expectWindow(window, 1.0, 3.0);
    EXPECT_TRUE(window.follow(3.2, 0.0, 3.0));
    expectWindow(window, 1.6, 4.8);
    EXPECT_FALSE(window.follow(nan, 0.0, 3.0));
    expectWindow(window, 1.6, 4.8);
}

TEST(GraphWindow, ZeroAndNegativeReadingsGetAProperWindow) {
    GraphWindow window;
    window.reset(0.0, 3.0);
    window.cycleRate(0.0, 3.0);
    window.cycleRate(0.0, 3.0);
    EXPECT_DOUBLE_EQ(window.rate(), 0.1);
    EXPECT_TRUE(window.centre(-2.0, 0.0, 3.0));
    expectWindow(window, -2.2, -1.8);
    // Inside the window below zero: it stays.
    EXPECT_FALSE(window.follow(-1.9, 0.0, 3.0));
    // Zero and readings near it have next to no window of their own: the window is the rate of
    // a tenth of the scale around them, and readings near zero stay inside it.
    EXPECT_TRUE(window.follow(0.0, 0.0, 3.0));
    expectWindowNear(window, -0.03, 0.03);
    for (double reading : {0.0, 0.02, -0.02, 0.001, -0.001}) {
        EXPECT_FALSE(window.follow(reading, 0.0, 3.0)) << reading;
    }
    EXPECT_TRUE(window.follow(0.04, 0.0, 3.0));
    expectWindowNear(window, 0.01, 0.07);
    EXPECT_TRUE(window.follow(-0.5, 0.0, 3.0));
    expectWindowNear(window, -0.55, -0.45);
}

TEST(GraphWindow, TheRateCyclesBackToTheScale) {
    GraphWindow window;
    window.reset(0.0, 3.0);
    const double rates[] = {0.5, 0.1, 1.0, 0.5};
    for (double rate : rates) {
        window.cycleRate(0.0, 30.0);
        EXPECT_DOUBLE_EQ(window.rate(), rate);
    }
    window.centre(10.0, 0.0, 30.0);
    window.cycleRate(0.0, 30.0);
    window.cycleRate(0.0, 30.0);
    EXPECT_DOUBLE_EQ(window.rate(), 1.0);
    expectWindow(window, 0.0, 30.0);
    // The screen's scale at a narrow rate keeps the rate.
    window.cycleRate(0.0, 30.0);
    window.showScale(0.0, 3.0);
    EXPECT_DOUBLE_EQ(window.rate(), 0.5);
    expectWindow(window, 0.0, 3.0);
}

}  // namespace
