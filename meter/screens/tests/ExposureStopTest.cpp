#include <gtest/gtest.h>

#include "meter/screens/measurement/ExposureStop.h"
#include "platform/kernel/Debug.h"

namespace {

using namespace Exposure;

HeadPulse record(std::int32_t elapsed, double value, std::int32_t pulses) {
    HeadPulse pulse;
    pulse.trailingInteger = elapsed;
    pulse.value = value;
    pulse.middleInteger = pulses;
    return pulse;
}

void expectRecord(const HeadPulse& actual, std::int32_t elapsed, double value,
                  std::int32_t pulses) {
    EXPECT_EQ(elapsedOf(actual), elapsed);
    EXPECT_DOUBLE_EQ(actual.value, value);
    EXPECT_EQ(pulsesOf(actual), pulses);
}

// A record at the time limit's tenth of a second came with a pulse at the limit or after it: it is
// past the limit as soon as it reaches it.
TEST(ExposureStop, LimitsCountWholeSecondsAndPulses) {
    const StopRule timeout{timeoutStop, 10, 0};
    EXPECT_FALSE(reachesLimit(timeout, record(99, 0, 0)));
    EXPECT_TRUE(reachesLimit(timeout, record(100, 0, 0)));
    EXPECT_FALSE(passesLimit(timeout, record(99, 0, 0)));
    EXPECT_TRUE(passesLimit(timeout, record(100, 0, 0)));
    EXPECT_TRUE(passesLimit(timeout, record(110, 0, 0)));
    const StopRule pulses{pulseCountStop, 0, 100};
    EXPECT_FALSE(reachesLimit(pulses, record(0, 0, 99)));
    EXPECT_TRUE(reachesLimit(pulses, record(0, 0, 100)));
    EXPECT_TRUE(passesLimit(pulses, record(0, 0, 101)));
    EXPECT_FALSE(reachesLimit(StopRule{manualStop, 1, 1}, record(1000, 0, 1000)));
}

TEST(ExposureStop, ARecordOnThePulseLimitStaysAsItIs) {
    platform::kernel::DebugCapture debug;
    expectRecord(calculateProportionality({pulseCountStop, 0, 130}, record(105, 5.0, 130),
                                          record(95, 2.0, 100)),
                 105, 5.0, 130);
    EXPECT_FALSE(debug.contains(L"calculate_proportionality"));
}

// The run holds what came before its time limit: the figures of the record before the one that
// reaches it, also when that one lies on the limit's tenth (10.0 to 10.1 s).
TEST(ExposureStop, ATimeLimitTakesTheFiguresOfTheRecordBeforeIt) {
    platform::kernel::DebugCapture debug;
    expectRecord(calculateProportionality({timeoutStop, 10, 0}, record(100, 5.0, 201),
                                          record(99, 2.0, 200)),
                 100, 2.0, 200);
    EXPECT_TRUE(debug.contains(L"calculate_proportionality is activate"));
    expectRecord(calculateProportionality({timeoutStop, 10, 0}, record(130, 4.0, 3),
                                          record(90, 1.0, 2)),
                 100, 1.0, 2);
}

TEST(ExposureStop, EqualElapsedTimesTakeThePreviousFigures) {
    expectRecord(calculateProportionality({timeoutStop, 10, 0}, record(120, 5.0, 130),
                                          record(120, 2.0, 100)),
                 100, 2.0, 100);
}

TEST(ExposureStop, APulseLimitInterpolatesValueAndElapsedTime) {
    expectRecord(calculateProportionality({pulseCountStop, 0, 100}, record(60, 2.0, 110),
                                          record(40, 1.0, 90)),
                 50, 1.5, 100);
}

TEST(ExposureStop, EqualPulseCountsTakeThePreviousFigures) {
    expectRecord(calculateProportionality({pulseCountStop, 0, 100}, record(60, 2.0, 110),
                                          record(40, 1.0, 110)),
                 40, 1.0, 100);
}

TEST(ExposureStop, ALimitBehindBothRecordsExtrapolatesWithoutFault) {
    // The method was chosen while the run was already past it.
    expectRecord(calculateProportionality({pulseCountStop, 0, 10}, record(60, 2.0, 110),
                                          record(40, 1.0, 90)),
                 -40, -3.0, 10);
    HeadPulse far = calculateProportionality({timeoutStop, 1, 0}, record(2147483647, 1.0, 2147483647),
                                             record(-2147483647, 0.0, -2147483647));
    EXPECT_EQ(elapsedOf(far), 10);
}

}  // namespace
