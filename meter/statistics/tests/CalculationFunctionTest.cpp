/*
 * Checks how a head's raw reading becomes the shown value: which settings are accepted, the order
 * in which they act, and how readings feed the last reading, the statistics and the moving
 * average. A function that is off reads back as not-a-number, so off is tested with isnan and not
 * by equality. Readings enter through newReading, and the average moves on only when closeInterval
 * is called. Table-driven tests build a new CalculationFunction for each case, so no setting
 * carries over to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iomanip>
#include <limits>
#include <string>
#include <vector>

#include "meter/core/FatalPolicy.h"
#include "meter/statistics/CalculationFunction.h"
#include "platform/kernel/Debug.h"

namespace {

constexpr double noValue = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Only the raw value is filled in: newReading files it as channelValue and puts the calculated
// result into value.
HeadReading reading(double value, int status = 0, std::int64_t time = 0) {
    HeadReading r;
    r.time = time;
    r.value = value;
    r.status = status;
    return r;
}

// Not-a-number is unequal even to itself, so EXPECT_DOUBLE_EQ would fail on two of them; that
// expectation needs its own branch.
void expectSame(double actual, double expected) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << actual;
    } else {
        EXPECT_DOUBLE_EQ(actual, expected);
    }
}

TEST(CalculationFunction, StartsWithEveryFunctionOff) {
    CalculationFunction f;
    for (double value : {f.headOffset(), f.offset(), f.scaleFactor(), f.normalizeReference(),
                         f.dbmReference()}) {
        EXPECT_TRUE(std::isnan(value));
    }
    // Before the first reading the status is 0, the same as for a valid one; the missing state
    // shows in the not-a-number values.
    HeadReading last = f.lastReading();
    EXPECT_EQ(last.time, 0);
    EXPECT_TRUE(std::isnan(last.channelValue) && std::isnan(last.value) && std::isnan(last.frequency));
    EXPECT_EQ(last.status, 0);
    EXPECT_EQ(f.densitySetting().which(), 0);
    EXPECT_EQ(f.apply(1.5), 1.5);
}

TEST(CalculationFunction, SetterThresholds) {
    struct Case {
        const char* what;
        std::function<void(CalculationFunction&)> set;
        std::function<double(const CalculationFunction&)> get;
        double expected;
    };
    // Each factory returns a setter that holds x by value, so the setter stays usable after the
    // factory's argument is gone.
    auto offset = [](double x) { return [x](CalculationFunction& f) { f.setOffset(x); }; };
    auto scale = [](double x) { return [x](CalculationFunction& f) { f.setScaleFactor(x); }; };
    auto normalize = [](double x) {
        return [x](CalculationFunction& f) { f.setNormalizeReference(x); };
    };
    auto getOffset = [](const CalculationFunction& f) { return f.offset(); };
    auto getScale = [](const CalculationFunction& f) { return f.scaleFactor(); };
    auto getNormalize = [](const CalculationFunction& f) { return f.normalizeReference(); };
    const Case cases[] = {
        {"offset 0 switches it off", offset(0.0), getOffset, noValue},
        {"offset 0.5", offset(0.5), getOffset, 0.5},
        {"negative offset", offset(-2.0), getOffset, -2.0},
        {"offset just below ten million", offset(9999999.0), getOffset, 9999999.0},
        {"offset of ten million", offset(10000000.0), getOffset, noValue},
        {"offset NaN", offset(noValue), getOffset, noValue},
        {"scale 1 switches it off", scale(1.0), getScale, noValue},
        {"scale 2.5", scale(2.5), getScale, 2.5},
        {"scale 10000 rejected", scale(10000.0), getScale, noValue},
        {"scale 9999", scale(9999.0), getScale, 9999.0},
        {"scale below 1e-5 rejected", scale(5e-6), getScale, noValue},
        {"negative scale rejected", scale(-2.0), getScale, noValue},
        {"normalize 0.2", normalize(0.2), getNormalize, 0.2},
        {"normalize 0 rejected", normalize(0.0), getNormalize, noValue},
        {"normalize negative rejected", normalize(-1.0), getNormalize, noValue},
        {"normalize ten million rejected", normalize(10000000.0), getNormalize, noValue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CalculationFunction f;
        // All three functions start switched on at 3. A refused value therefore shows that the
        // setter switches its function off: a scale of 10000 ends as not-a-number, not as the
        // former 3.
        f.setOffset(3.0);
        f.setScaleFactor(3.0);
        f.setNormalizeReference(3.0);
        c.set(f);
        expectSame(c.get(f), c.expected);
    }
}

// Expected values come from the whole chain: offsets are subtracted, then the result is scaled,
// divided by the reference or the area in cm², or turned into dBm.
TEST(CalculationFunction, ApplyInOrder) {
    struct Case {
        const char* what;
        std::function<void(CalculationFunction&)> setUp;
        double in, out;
    };
    const Case cases[] = {
        {"offset then head offset then scale",
         [](CalculationFunction& f) {
             // 3.5 - 1.0 - 0.5 = 2.0, and 2.0 x 4.0 = 8.0. Scaling first would give 12.5. The
             // order of the two subtractions does not show in the result.
             f.setOffset(1.0);
             f.setHeadOffset(0.5);
             f.setScaleFactor(4.0);
         },
         3.5, 8.0},
        {"normalize", [](CalculationFunction& f) { f.setNormalizeReference(0.5); }, 2.0, 4.0},
        {"density of a 10 x 5 mm rectangle (0.5 cm²)",
         [](CalculationFunction& f) { f.setDensity(Density::Rectangle{10.0, 5.0}); }, 2.0, 4.0},
        {"density of a 20 mm circle",
         [](CalculationFunction& f) { f.setDensity(Density::Circle{20.0}); }, 3.14159265359,
         1.0},
        {"dBm of 1 mW", [](CalculationFunction& f) { f.setDbmOn(true); }, 0.001, 0.0},
        {"dBm of 1 W", [](CalculationFunction& f) { f.setDbmOn(true); }, 1.0, 30.0},
        {"dBm floor at zero", [](CalculationFunction& f) { f.setDbmOn(true); }, 0.0, -99.99},
        {"dBm floor below zero after the offset",
         [](CalculationFunction& f) {
             // The offset acts before the conversion although it is set after it: 1.0 - 2.0 = -1.0
             // has no logarithm, so the floor is shown.
             f.setDbmOn(true);
             f.setOffset(2.0);
         },
         1.0, -99.99},
        {"dBm with a reference",
         [](CalculationFunction& f) {
             // dBm must be on before its reference is set, or the setter stops fatally. 1 W is 30
             // dBm, less the reference of 10 gives 20.
             f.setDbmOn(true);
             f.setDbmReference(10.0);
         },
         1.0, 20.0},
        {"dBm ignores normalize",
         [](CalculationFunction& f) {
             // If the reference still acted, 1.0 / 0.5 = 2 W would read about 33.01 dBm.
             f.setNormalizeReference(0.5);
             f.setDbmOn(true);
         },
         1.0, 30.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CalculationFunction f;
        c.setUp(f);
        // A tolerance is needed because the logarithms round and the circle's input is pi cut to
        // eleven decimals: a 20 mm diameter has an area of pi cm².
        EXPECT_NEAR(f.apply(c.in), c.out, 1e-9);
    }
}

// (3.0 - 1.0) x 2.0 = 4.0, where the head offset would make it 3.0. In dBm, (1.5 - 1.0) x 2.0 = 1
// W gives 30, where the reference would make it 20. An input of 0.5 falls below zero after the
// offset and gets the floor.
TEST(CalculationFunction, RangeScaleLeavesOutTheHeadOffsetAndTheDbmReference) {
    CalculationFunction f;
    f.setOffset(1.0);
    f.setHeadOffset(0.5);
    f.setScaleFactor(2.0);
    EXPECT_DOUBLE_EQ(f.applyToRangeScale(3.0), 4.0);
    f.setDbmOn(true);
    f.setDbmReference(10.0);
    EXPECT_NEAR(f.applyToRangeScale(1.5), 30.0, 1e-9);
    EXPECT_EQ(f.applyToRangeScale(0.5), -99.99);
}

// Switching dBm on clears the reference even when it was on already, so a caller has to set the
// reference after the switch.
TEST(CalculationFunction, DbmOnDropsItsReference) {
    CalculationFunction f;
    f.setDbmOn(true);
    f.setDbmReference(3.0);
    f.setDbmOn(true);
    EXPECT_TRUE(std::isnan(f.dbmReference()));
}

TEST(CalculationFunction, DbmReferenceNeedsDbmDisplay) {
    // Makes a failed precondition throw, so that EXPECT_THROW can observe it and the test can go
    // on.
    setFatalPolicy(FatalPolicy::throwFatalStop);
    CalculationFunction f;
    platform::kernel::DebugCapture capture;
    EXPECT_THROW(f.setDbmReference(1.0), FatalStop);
    EXPECT_TRUE(capture.contains(L"FAILED: 'm_dBmOn' == false"));
    EXPECT_THROW(f.setDbmFromReading(), FatalStop);
    EXPECT_THROW(f.setIntervals(-1), FatalStop);
    EXPECT_TRUE(capture.contains(L"FAILED: 'intervals >= 0' == false"));
    // Reached even if a check above fails, since EXPECT macros do not leave the test. An ASSERT
    // there could skip this line and leave the throwing policy to later tests.
    setFatalPolicy(FatalPolicy::halt);
}

// which() tells the alternative held: 0 for no density, 1 for a rectangle. The steps build on each
// other, so their order matters.
TEST(CalculationFunction, DensityAndNormalizeExcludeEachOther) {
    CalculationFunction f;
    f.setNormalizeReference(2.0);
    f.setDensity(Density::Circle{0.0});  // invalid: changes nothing
    EXPECT_EQ(f.normalizeReference(), 2.0);
    EXPECT_EQ(f.densitySetting().which(), 0);
    f.setDensity(Density::Rectangle{2.0, 3.0});
    EXPECT_EQ(f.densitySetting().which(), 1);
    f.setNormalizeReference(4.0);  // a reference drops the density
    EXPECT_EQ(f.densitySetting().which(), 0);
    EXPECT_EQ(f.apply(8.0), 2.0);
    f.setDensity(boost::blank());  // no density also means no reference
    EXPECT_TRUE(std::isnan(f.normalizeReference()));
    // A negative side is refused like the zero diameter above; the density was blank before this
    // call and stays so.
    f.setDensity(Density::Rectangle{2.0, -1.0});
    EXPECT_EQ(f.densitySetting().which(), 0);
}

// The statistics take the calculated value, not the raw one: 2.0 x 2.0 gives the mean of 4.0. The
// 1.5 came before they were enabled and is missing from the count, and the infinite reading with
// status 2 raises only the out-of-range count.
TEST(CalculationFunction, ReadingsKeepTheRawValueAndFeedTheStatistics) {
    CalculationFunction f;
    f.setScaleFactor(2.0);
    f.newReading(reading(1.5, 0, 77));
    HeadReading last = f.lastReading();
    EXPECT_EQ(last.time, 77);
    EXPECT_EQ(last.channelValue, 1.5);
    EXPECT_EQ(last.value, 3.0);
    EXPECT_EQ(f.statisticsSnapshot().count, 0u);  // statistics start disabled
    f.setStatisticsEnabled(true);
    f.newReading(reading(2.0));
    f.newReading(reading(inf, 2));
    StatisticsSnapshot s = f.statisticsSnapshot();
    EXPECT_EQ(s.count, 1u);
    EXPECT_EQ(s.mean, 4.0);
    EXPECT_EQ(s.overrangeCount, 1u);
    f.resetStatistics();
    EXPECT_EQ(f.statisticsSnapshot().count, 0u);
}

// The average weighs readings, not intervals: 1, 3 and 5 give 3.0, where the mean of the two
// interval means, 2 and 5, would be 3.5. With a window of two, closing the third interval drops 1
// and 3.
TEST(CalculationFunction, MovingAverageCoversTheLastIntervals) {
    CalculationFunction f;
    f.setIntervals(2);
    f.newReading(reading(1.0));
    f.newReading(reading(3.0));
    f.closeInterval();
    EXPECT_EQ(f.displayReading().channelValue, 2.0);
    f.newReading(reading(5.0));
    f.closeInterval();
    EXPECT_EQ(f.displayReading().channelValue, 3.0);  // (1 + 3 + 5) / 3
    f.newReading(reading(7.0));
    f.newReading(reading(9.0));
    f.closeInterval();
    EXPECT_EQ(f.displayReading().channelValue, 7.0);  // the last two intervals: 5, 7, 9
    // An interval without readings leaves the average where it was.
    f.closeInterval();
    EXPECT_EQ(f.displayReading().channelValue, 7.0);
}

// A constant beam's moving average is the constant to its last bit, for as long as it runs: the
// intervals take one to three readings each, and the window moves through thousands of them.
TEST(CalculationFunction, MovingAverageOfAConstantIsTheConstant) {
    for (const double value : {0.1, 2.2, 27.3, 1.256}) {
        CalculationFunction f;
        f.setIntervals(10);
        for (int interval = 0; interval < 3000; ++interval) {
            // The product is taken before the remainder, so the intervals hold 1, 2, 3, 1, 2, 3
            // and so on readings. A full window of ten then holds 19 to 21, and the divisor keeps
            // changing.
            for (int i = 0; i < 1 + interval * 7 % 3; ++i) f.newReading(reading(value));
            f.closeInterval();
            const double average = f.displayReading().channelValue;
            // Exact equality is meant here, without the tolerance of EXPECT_DOUBLE_EQ. ASSERT
            // stops at the first deviation instead of reporting thousands.
            ASSERT_EQ(average, value) << std::setprecision(17) << average << " for " << value << " after interval "
                                      << interval;
        }
    }
}

// The infinite reading discards what was gathered before it: were the 10.0 still in the window,
// the last average would be (10 + 4) / 2 = 7.0.
TEST(CalculationFunction, NonFiniteValueRestartsTheAverage) {
    CalculationFunction f;
    f.setIntervals(3);
    f.newReading(reading(10.0));
    f.closeInterval();
    f.newReading(reading(inf, 2));
    f.closeInterval();
    EXPECT_EQ(f.displayReading().channelValue, 10.0);  // kept until an interval has readings
    f.newReading(reading(4.0));
    f.closeInterval();
    EXPECT_EQ(f.displayReading().channelValue, 4.0);
}

// An averaged reading carries no time or frequency. The 5.0 lies in an interval not yet closed and
// does not show; the value is the averaged 3.0 less the offset of 1.0. Setting the intervals to 0
// ends averaging, and the last reading appears with its own time.
TEST(CalculationFunction, DisplayReadingWhileAveraging) {
    CalculationFunction f;
    f.setOffset(1.0);
    f.setIntervals(1);
    f.newReading(reading(3.0, 0, 500));
    f.closeInterval();
    f.newReading(reading(5.0, 0, 600));
    HeadReading shown = f.displayReading();
    EXPECT_EQ(shown.time, 0);
    EXPECT_EQ(shown.channelValue, 3.0);
    EXPECT_EQ(shown.value, 2.0);
    EXPECT_TRUE(std::isnan(shown.frequency));
    f.setIntervals(0);
    EXPECT_EQ(f.displayReading().time, 600);
}

// Each operation works on the latest reading, with the settings made by the steps before it.
// Zeroing takes what is left after the offset, 5.0 - 2.0 = 3.0.
TEST(CalculationFunction, FromReadingOperationsUseTheCurrentValue) {
    CalculationFunction f;
    f.newReading(reading(2.0));
    f.setOffsetFromReading();
    EXPECT_EQ(f.offset(), 2.0);
    f.newReading(reading(5.0));
    f.zeroFromReading();
    EXPECT_EQ(f.headOffset(), 3.0);  // minus the offset
    f.setScaleFactor(2.0);
    f.newReading(reading(4.0));
    f.setNormalizeFromReading();
    // The head offset of 3.0 does not enter: with it the result would be (4 - 2 - 3) x 2 = -2,
    // which is no valid reference.
    EXPECT_EQ(f.normalizeReference(), 4.0);  // (4 - 2) x 2
    // A reading without a value switches both functions off; the earlier 3.0 and 2.0 do not stay
    // in force.
    f.newReading(reading(noValue, 8));
    f.zeroFromReading();
    EXPECT_TRUE(std::isnan(f.headOffset()));
    f.setOffsetFromReading();
    EXPECT_TRUE(std::isnan(f.offset()));
}

// Here the head offset does count: 1.5 - 0.5 = 1 W gives a reference of 30 dBm. The second reading
// comes to 0 W, which has no logarithm, so the reference is cleared and neither keeps 30 nor takes
// the floor of -99.99.
TEST(CalculationFunction, DbmFromReading) {
    CalculationFunction f;
    f.setDbmOn(true);
    f.setHeadOffset(0.5);
    f.newReading(reading(1.5));
    f.setDbmFromReading();
    EXPECT_NEAR(f.dbmReference(), 30.0, 1e-9);
    f.newReading(reading(0.5));
    f.setDbmFromReading();
    EXPECT_TRUE(std::isnan(f.dbmReference()));
}

// Tabulates the answers by measurement mode. The two head types differ in averaging only at mode
// 3, and at head type 2 the offset is 0 only in mode 10. Modes 1 and 15 are unknown to the
// functions whose messages are checked at the end; they still answer 0 for average, density and
// reference.
TEST(CalculationFunction, StatusFunctions) {
    platform::kernel::DebugCapture capture;
    struct Row {
        int mode;
        int average;        // head type 2
        int averageType11;  // head type 11
        int density;
        int reference;      // same mode
        int offset;         // same mode, head type 2
    };
    const Row rows[] = {
        {2, 1, 1, 1, 1, 1},  {3, 0, 1, 1, 1, 1},  {4, 0, 0, 0, 0, 1},  {5, 1, 1, 1, 1, 1},
        {7, 1, 1, 0, 1, 1},  {8, 1, 1, 0, 1, 1},  {9, 1, 1, 0, 0, 1},  {10, 0, 0, 0, 0, 0},
        {11, 1, 1, 1, 1, 1}, {12, 1, 1, 1, 1, 1}, {13, 1, 1, 0, 1, 1}, {14, 0, 0, 1, 1, 1},
        {16, 1, 1, 1, 1, 1}, {1, 0, 0, 0, 0, 1},  {15, 0, 0, 0, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        EXPECT_EQ(CalculationFunction::averageStatus(row.mode, 2), row.average);
        EXPECT_EQ(CalculationFunction::averageStatus(row.mode, 11), row.averageType11);
        EXPECT_EQ(CalculationFunction::densityStatus(row.mode, false), row.density);
        // A true flag gives 0 in every mode, whatever the table says for false; the same holds for
        // referenceStatus below.
        EXPECT_EQ(CalculationFunction::densityStatus(row.mode, true), 0);
        EXPECT_EQ(CalculationFunction::referenceStatus(row.mode, row.mode, false), row.reference);
        EXPECT_EQ(CalculationFunction::referenceStatus(row.mode, row.mode, true), 0);
        EXPECT_EQ(CalculationFunction::offsetStatus(row.mode, row.mode, 2), row.offset);
    }
    // Two different modes give 2, an answer apart from the 0 and 1 of the table.
    EXPECT_EQ(CalculationFunction::referenceStatus(2, 3, false), 2);
    EXPECT_EQ(CalculationFunction::offsetStatus(2, 3, 2), 2);
    // In mode 4 the head type decides: type 5 gives 0, while type 6 gives 1, as type 2 does in the
    // table.
    EXPECT_EQ(CalculationFunction::offsetStatus(4, 4, 5), 0);
    EXPECT_EQ(CalculationFunction::offsetStatus(4, 4, 6), 1);
    EXPECT_TRUE(capture.contains(L"CalculationFunction::averageStatus Unknown measurement mode 15\r\n"));
    EXPECT_TRUE(capture.contains(L"CalculationFunction::densityStatus Unknown measurement mode 1\r\n"));
    EXPECT_TRUE(capture.contains(L"CalculationFunction::referenceStatus Unknown measurement mode 15\r\n"));
}

}  // namespace
