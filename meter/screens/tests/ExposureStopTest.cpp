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

TEST(ExposureStop, LimitsCountWholeSecondsAndPulses) {
    const StopRule timeout{timeoutStop, 10, 0};
    EXPECT_FALSE(reachesLimit(timeout, record(99, 0, 0)));
    EXPECT_TRUE(reachesLimit(timeout, record(100, 0, 0)));
    EXPECT_FALSE(passesLimit(timeout, record(109, 0, 0)));
    EXPECT_TRUE(passesLimit(timeout, record(110, 0, 0)));
    const StopRule pulses{pulseCountStop, 0, 100};
    EXPECT_FALSE(reachesLimit(pulses, record(0, 0, 99)));
    EXPECT_TRUE(reachesLimit(pulses, record(0, 0, 100)));
    EXPECT_TRUE(passesLimit(pulses, record(0, 0, 101)));
    EXPECT_FALSE(reachesLimit(StopRule{manualStop, 1, 1}, record(1000, 0, 1000)));
}

TEST(ExposureStop, ARecordOnTheLimitStaysAsItIs) {
    platform::kernel::DebugCapture debug;
    expectRecord(calculateProportionality({timeoutStop, 10, 0}, record(105, 5.0, 130),
                                          record(95, 2.0, 100)),
                 105, 5.0, 130);
    EXPECT_FALSE(debug.contains(L"calculate_proportionality"));
}

TEST(ExposureStop, ATimeoutInterpolatesValueAndPulses) {
    platform::kernel::DebugCapture debug;
    expectRecord(calculateProportionality({timeoutStop, 10, 0}, record(120, 5.0, 130),
                                          record(90, 2.0, 100)),
                 100, 3.0, 110);
    EXPECT_TRUE(debug.contains(L"calculate_proportionality is activate"));
    // The pulse count is truncated toward zero.
    expectRecord(calculateProportionality({timeoutStop, 10, 0}, record(130, 4.0, 3),
                                          record(90, 0.0, 0)),
                 100, 1.0, 0);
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
