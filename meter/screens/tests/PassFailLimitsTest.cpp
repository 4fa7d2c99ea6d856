/*
 * Checks the arithmetic behind the pass/fail limits with tables of cases, without a screen or a
 * store. A stored pair in watts passes through loadLimits, which gives limits in the shown unit or
 * falls back to the scale. The editor's digits come from fieldsOf and return through limitOf, and
 * storedValue turns a limit back into what is stored. A reading is then judged against the limits
 * by verdict.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "meter/screens/measurement/PassFailLimits.h"

namespace {

using namespace PassFail;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(PassFailLimits, UsableValues) {
    // Zero is usable, but a value as close to it as 1e-16 is not. At the top, 1e13 itself is
    // already out, with either sign.
    const std::pair<double, bool> cases[] = {
        {0.0, true},   {1e-3, true},  {-2.0, true},  {9.9e12, true}, {1e13, false},
        {-1e13, false}, {1e-16, false}, {nan, false}, {inf, false},
    };
    for (const auto& [value, usable] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(isUsable(value), usable);
    }
}

TEST(PassFailLimits, AnUnusableStoredPairGivesTheScale) {
    struct Case {
        const char* name;
        double lower;
        double upper;
        bool dbm;
        Limits limits;
    };
    // One bad value discards the pair: both limits then come from the scale, 0 to 3. In the dBm
    // row, 0.001 W becomes 0 dBm and 1 W becomes 30 dBm.
    const Case cases[] = {
        {"first use", 0.0, 0.0, false, {0.0, 3.0}},
        {"a usable pair", 1.0, 2.0, false, {1.0, 2.0}},
        {"lower not below upper", 2.0, 2.0, false, {0.0, 3.0}},
        {"too large", 1.0, 1e13, false, {0.0, 3.0}},
        {"not a number", nan, 1.0, false, {0.0, 3.0}},
        {"dBm, watts", 0.001, 1.0, true, {0.0, 30.0}},
        // No level in dBm for a power of 0 or below: the scale, not -infinity or NaN.
        {"dBm, a zero lower power", 0.0, 1.0, true, {0.0, 3.0}},
        {"dBm, a negative lower power", -1.0, 1.0, true, {0.0, 3.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Limits limits = loadLimits(c.lower, c.upper, c.dbm, 0.0, 3.0);
        EXPECT_DOUBLE_EQ(limits.lower, c.limits.lower);
        EXPECT_DOUBLE_EQ(limits.upper, c.limits.upper);
    }
}

TEST(PassFailLimits, EditorFieldsOfALimitAndBack) {
    struct Case {
        double limit;
        bool dbm;
        LimitFields fields;
    };
    // In watts the fraction has three digits: 0.0123 is 1.230E-2, hence 1, 230, -2. In dBm it has
    // two, so 12.349 rounds to 12 and 35, and limitOf does not apply the exponent.
    const Case cases[] = {
        {1.0, false, {0, 1, 0, 0}},
        {0.0123, false, {0, 1, 230, -2}},
        {-2.5e-3, false, {1, 2, 500, -3}},
        {0.0, false, {0, 0, 0, 0}},
        {-5.5, true, {1, 5, 50, 0}},
        {0.0, true, {0, 0, 0, 0}},
        {12.349, true, {0, 12, 35, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        LimitFields fields = fieldsOf(c.limit, c.dbm);
        EXPECT_EQ(fields.sign, c.fields.sign);
        EXPECT_EQ(fields.beforeDot, c.fields.beforeDot);
        EXPECT_EQ(fields.afterDot, c.fields.afterDot);
        EXPECT_EQ(fields.exponent, c.fields.exponent);
        // The relative part allows for rounded digits, such as 12.349 coming back as 12.35; the
        // fixed part keeps the tolerance above zero for a limit of 0.
        EXPECT_NEAR(limitOf(fields, c.dbm), c.limit, std::fabs(c.limit) * 1e-3 + 1e-12);
    }
    // Any sign digit but 0 is minus.
    EXPECT_DOUBLE_EQ(limitOf({7, 1, 500, 2}, false), -150.0);
}

TEST(PassFailLimits, TheDbmFormStoresWatts) {
    EXPECT_DOUBLE_EQ(storedValue(-5.5, true), std::pow(10.0, -0.55) * 0.001);
    EXPECT_DOUBLE_EQ(storedValue(-5.5, false), -5.5);
    EXPECT_DOUBLE_EQ(wattsFromDbm(0.0), 0.001);
    EXPECT_DOUBLE_EQ(wattsFromDbm(30.0), 1.0);
    EXPECT_NEAR(dbmFromWatts(0.001), 0.0, 1e-12);
}

TEST(PassFailLimits, TheVerdictAllowsATenThousandthOfEachLimit) {
    struct Case {
        const char* name;
        Limits limits;
        double reading;
        Verdict verdict;
    };
    // The margin follows the limit's magnitude, so it widens the range for negative limits too: -2
    // allows down to -2.0002. Either infinity counts as over.
    const Case cases[] = {
        {"1 mW, just inside", {1e-3, 2e-3}, 0.99995e-3, Verdict::pass},
        {"1 mW, under", {1e-3, 2e-3}, 0.9998e-3, Verdict::under},
        {"-2, just inside", {-2.0, 1.0}, -2.0001, Verdict::pass},
        {"-2, under", {-2.0, 1.0}, -2.001, Verdict::under},
        {"upper 2, just inside", {1.0, 2.0}, 2.0002, Verdict::pass},
        {"upper 2, over", {1.0, 2.0}, 2.0003, Verdict::over},
        {"upper -1, just inside", {-3.0, -1.0}, -0.99995, Verdict::pass},
        {"upper -1, over", {-3.0, -1.0}, -0.9998, Verdict::over},
        {"limits of zero", {0.0, 0.0}, 0.0, Verdict::pass},
        {"plus infinity", {0.0, 3.0}, inf, Verdict::over},
        {"minus infinity", {0.0, 3.0}, -inf, Verdict::over},
        {"not a number", {0.0, 3.0}, nan, Verdict::unchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verdict(c.reading, c.limits), c.verdict);
    }
}

}  // namespace
