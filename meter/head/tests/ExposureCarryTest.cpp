// The figures of an accumulating run carried over power cycles of the head: what a head that came
// back adds goes on top of what the run had, a count never leaves the 32-bit numbers, and a
// measurement in a mode that does not add up ends the carrying.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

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
    // The time goes on from the end of the last record's tenth.
    EXPECT_EQ(next.trailingInteger, 46);
    // Twice in a row: the second cycle carries what the first one's head added, once.
    carry.headRestarted();
    carry.headRestarted();
    EXPECT_EQ(carry.carry(record(0.0, 0, 0)).trailingInteger, 47);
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
        // The time goes on from the end of the last record's tenth.
        std::int32_t carriedTenths;
    } cases[] = {
        {"just below the largest", Limits::max() - 11, 10, Limits::max() - 1, Limits::max()},
        {"past the largest", Limits::max() - 10, 11, Limits::max(), Limits::max()},
        {"both at the largest", Limits::max(), Limits::max(), Limits::max(), Limits::max()},
        {"past the smallest", Limits::min() + 5, -7, Limits::min(), Limits::min()},
        {"ordinary", 100, 23, 123, 124},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExposureCarry carry;
        carry.carry(record(0.0, c.before, c.before));
        carry.headRestarted();
        const HeadPulse next = carry.carry(record(0.0, c.after, c.after));
        EXPECT_EQ(next.middleInteger, c.carried);
        EXPECT_EQ(next.trailingInteger, c.carriedTenths);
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

// A head that pulses twenty times a second from `phaseMs` after its run started, `pulses` times,
// each record stamped with the whole tenths of its run time, as the head sends them.
std::vector<HeadPulse> headRecords(int phaseMs, int pulses) {
    std::vector<HeadPulse> records;
    for (int k = 1; k <= pulses; ++k) {
        records.push_back(record(2.0 * k, k, (phaseMs + 50 * (k - 1)) / 100));
    }
    return records;
}

// A run limited to 10 s keeps the last record before its limit (the one at 100 tenths came with a
// pulse the run does not hold). The head's twenty pulses a second give at most 200 in it however
// often the head was switched off and on: the time carried over counts on from the end of the
// last record's tenth, which its pulse may have come at, so the run's time never falls behind its
// pulses.
TEST(ExposureCarry, ARunOfTenSecondsHoldsNoMoreThanItsPulsesThroughPowerCycles) {
    const struct {
        const char* name;
        // Per time the head ran: its phase and the pulses it sent before its power went.
        std::vector<std::pair<int, int>> runs;
    } cases[] = {
        {"no cycle", {{0, 400}}},
        {"one cycle, each run's last pulse late in its tenth", {{0, 70}, {0, 400}}},
        {"one cycle, late phases", {{49, 69}, {49, 400}}},
        {"two cycles", {{0, 70}, {0, 50}, {0, 400}}},
        {"three cycles, two of them at once", {{0, 70}, {0, 0}, {0, 30}, {0, 400}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExposureCarry carry;
        carry.setRunning(true);
        HeadPulse kept{};
        bool first = true;
        for (const auto& [phase, pulses] : c.runs) {
            if (!first) carry.headRestarted();
            first = false;
            for (const HeadPulse& sent : headRecords(phase, pulses)) {
                const HeadPulse record = carry.carry(sent);
                if (record.trailingInteger < 100) kept = record;
            }
        }
        EXPECT_LE(kept.middleInteger, 200);
        EXPECT_GE(kept.middleInteger, 190);
    }
}

}  // namespace
