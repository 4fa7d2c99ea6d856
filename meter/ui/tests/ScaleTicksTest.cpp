/*
 * Checks the tick positions that calculateScaleTicks returns for a minimum, a maximum and a least
 * tick distance. The expected lists are built by stepping through a range and removing positions
 * that a coarser list already holds. Major, middle and minor ticks are compared separately, so a
 * position reported under the wrong kind fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "meter/ui/ScaleTicks.h"

namespace {

using Ticks = std::vector<double>;

Ticks range(double first, double last, double step) {
    Ticks values;
    // Half a step of slack keeps the last value in spite of rounding in the repeated sum: from 0
    // to 50 by 10 the limit is 55, so 50 stays and 60 is out.
    for (double v = first; v <= last + step / 2; v += step) {
        values.push_back(v);
    }
    return values;
}

// Compares with a tolerance, since the same position reached by adding 0.1 or 0.5 repeatedly can
// differ in its last bits.
Ticks without(const Ticks& all, const Ticks& removed) {
    Ticks rest;
    for (double v : all) {
        bool found = false;
        for (double r : removed)
            found = found || std::fabs(v - r) < 1e-9;
        if (!found)
            rest.push_back(v);
    }
    return rest;
}

void expectNear(const Ticks& actual, const Ticks& expected) {
    // Leaves this helper on a mismatch, so the loop can't index past the shorter list; the caller
    // still goes on to its next comparison.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << "at " << i;
    }
}

struct TickCase {
    const char* name;
    double minimum, maximum, step;
    Ticks major, middle, minor;
};

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(ScaleTicks, CasesOfTheScale) {
    const TickCase cases[] = {
        {"0 to 100, at least 3 apart", 0, 100, 3, range(0, 100, 10), range(5, 95, 10), {}},
        {"0 to 50, at least 0.5 apart", 0, 50, 0.5, range(0, 50, 10), range(5, 45, 5 * 2),
         without(range(0, 50, 1), range(0, 50, 5))},
        {"-2.5 to 2.5", -2.5, 2.5, 0.1, range(-2, 2, 1), range(-2.5, 2.5, 1),
         without(range(-2.5, 2.5, 0.1), range(-2.5, 2.5, 0.5))},
        {"empty span", 3, 3, 0.1, {}, {}, {}},
        {"a step no stride reaches", 0, 100, 101, {}, {}, {}},
        {"maximum below minimum", 10, 0, 0.1, {}, {}, {}},
        {"infinite maximum", 0, inf, 1, {}, {}, {}},
        {"infinite minimum", -inf, 0, 1, {}, {}, {}},
        {"not a number", nan, 1, 1, {}, {}, {}},
        {"step not a number", 0, 1, nan, {}, {}, {}},
        {"span beyond the doubles", -1.7e308, 1.7e308, 1, {}, {}, {}},
        {"decade below the doubles", 0, 1e-320, 0, {}, {}, {}},
    };
    for (const TickCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Ui::ScaleTicks ticks = Ui::calculateScaleTicks(c.minimum, c.maximum, c.step, 1.5);
        expectNear(ticks.major, c.major);
        expectNear(ticks.middle, c.middle);
        expectNear(ticks.minor, c.minor);
    }
}

TEST(ScaleTicks, AnOffsetRangeStartsAtTheFirstUnitInside) {
    // 13 to 47: span 34, unit 10, sub-unit 1; ticks at least 2 apart use every second tenth.
    const Ui::ScaleTicks ticks = Ui::calculateScaleTicks(13, 47, 2, 1.5);
    expectNear(ticks.major, {20, 30, 40});
    expectNear(ticks.middle, {});
    // The multiples of ten are missing here because they are major ticks already.
    expectNear(ticks.minor, {14, 16, 18, 22, 24, 26, 28, 32, 34, 36, 38, 42, 44, 46});
}

}  // namespace
