// The figures of an accumulating run carried over power cycles of the head: what a head that came
// back adds goes on top of what the run had, a count never leaves the 32-bit numbers, and a
// measurement in a mode that does not add up ends the carrying.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "meter/head/ExposureCarry.h"

namespace {

using Limits = std::numeric_limits<std::int32_t>;

HeadPulse record(double value, std::int32_t pulses, std::int32_t tenths, std::int32_t status = 0) {
    HeadPulse pulse;
    pulse.value = value;
    pulse.middleInteger = pulses;
    pulse.trailingInteger = tenths;
    pulse.status = status;
    return pulse;
}

TEST(ExposureCarry, AHeadThatCameBackAddsToTheFiguresOfTheRun) {
    ExposureCarry carry;
    carry.setRunning(true);
    carry.carry(record(3.0, 80, 30));
    carry.headRestarted();
    const HeadPulse next = carry.carry(record(1.0, 10, 15));
    EXPECT_DOUBLE_EQ(next.value, 4.0);
    EXPECT_EQ(next.middleInteger, 90);
    EXPECT_EQ(next.trailingInteger, 45);
    // Twice in a row: the second cycle carries what the first one's head added.
    carry.headRestarted();
    carry.headRestarted();
    EXPECT_EQ(carry.carry(record(0.0, 0, 0)).trailingInteger, 45);
    // A status word carries no figures.
    EXPECT_EQ(carry.carry(record(0.0, 0, 0, 1)).trailingInteger, 0);
}

// The head counts in 32 bits; a sum past them stays at the end it passed.
TEST(ExposureCarry, CountsStopAtTheEndsOfThe32BitNumbers) {
    const struct {
        const char* name;
        std::int32_t before;
        std::int32_t after;
        std::int32_t carried;
    } cases[] = {
        {"just below the largest", Limits::max() - 10, 10, Limits::max()},
        {"past the largest", Limits::max() - 10, 11, Limits::max()},
        {"both at the largest", Limits::max(), Limits::max(), Limits::max()},
        {"past the smallest", Limits::min() + 5, -6, Limits::min()},
        {"ordinary", 100, 23, 123},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExposureCarry carry;
        carry.carry(record(0.0, c.before, c.before));
        carry.headRestarted();
        const HeadPulse next = carry.carry(record(0.0, c.after, c.after));
        EXPECT_EQ(next.middleInteger, c.carried);
        EXPECT_EQ(next.trailingInteger, c.carried);
    }
}

// A run left on its screen without Stop is not run again by a power cycle in another mode, and
// adds nothing to a later run.
TEST(ExposureCarry, AMeasurementThatDoesNotAddUpEndsTheCarrying) {
    const struct {
        int mode;
        bool running;
    } cases[] = {{2, false}, {3, false}, {5, false}, {4, true}, {10, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ExposureCarry carry;
        carry.setRunning(true);
        carry.carry(record(3.0, 80, 30));
        carry.headRestarted();
        carry.measurementStarted(c.mode);
        EXPECT_EQ(carry.running(), c.running);
        EXPECT_EQ(carry.carry(record(1.0, 1, 1)).middleInteger, c.running ? 81 : 1);
    }
}

}  // namespace
