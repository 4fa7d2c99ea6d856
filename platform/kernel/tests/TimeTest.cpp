/*
 * Checks the clock calls under a manual clock, which moves only when a test advances it, and the
 * conversion between calendar time and milliseconds. Setting the system time does not move that
 * clock: it changes an offset that is added on top. The offset and its observer belong to the
 * whole process, so tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/kernel/Kernel.h"

namespace {

using platform::kernel::ManualClockScope;

SYSTEMTIME makeTime(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s) {
    SYSTEMTIME t{};
    t.wYear = y;
    t.wMonth = mo;
    t.wDay = d;
    t.wHour = h;
    t.wMinute = mi;
    t.wSecond = s;
    return t;
}

TEST(Time, TickCountWrapsAt32Bits) {
    // Starts at 0xFFFFFFFA. Ten milliseconds later the full count is 0x100000004, of which the low
    // 32 bits are 4.
    ManualClockScope clock(0xFFFFFFFFull - 5);
    EXPECT_EQ(timeGetTime(), 0xFFFFFFFAu);
    clock.advance(10);
    EXPECT_EQ(timeGetTime(), 4u);
    EXPECT_EQ(GetTickCount(), 4u);
    // Unsigned differences across the wrap still give the elapsed time.
    EXPECT_EQ(timeGetTime() - 0xFFFFFFFAu, 10u);
}

TEST(Time, LocalTimeFollowsTheClockAndTheBoardOffset) {
    ManualClockScope clock;
    // An offset left by an earlier test would shift the date expected below.
    platform::kernel::setClockOffsetMs(0);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_EQ(now.wYear, 2013);
    EXPECT_EQ(now.wMonth, 3);
    EXPECT_EQ(now.wDay, 5);
    EXPECT_EQ(now.wDayOfWeek, 2);  // a Tuesday
    EXPECT_EQ(now.wHour, 0);
    // 14:07:33.250 is 50853250 ms after the clock's start at midnight.
    clock.advance(((14 * 60 + 7) * 60 + 33) * 1000 + 250);
    GetLocalTime(&now);
    EXPECT_EQ(now.wHour, 14);
    EXPECT_EQ(now.wMinute, 7);
    EXPECT_EQ(now.wSecond, 33);
    EXPECT_EQ(now.wMilliseconds, 250);
}

TEST(Time, SetSystemTimeMovesTheOffsetAndTellsTheObserver) {
    ManualClockScope clock;
    std::int64_t observed = 0;
    // The observer writes to a local variable, so it must be removed before the test returns.
    platform::kernel::setClockOffsetObserver([&](std::int64_t offset) { observed = offset; });
    SYSTEMTIME wanted = makeTime(2020, 2, 29, 23, 59, 58);
    ASSERT_TRUE(SetSystemTime(&wanted));
    EXPECT_EQ(observed, platform::kernel::clockOffsetMs());
    // From 23:59:58 on 29 February of a leap year, three seconds lead to 00:00:01 on 1 March.
    clock.advance(3000);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_EQ(now.wYear, 2020);
    EXPECT_EQ(now.wMonth, 3);
    EXPECT_EQ(now.wDay, 1);
    EXPECT_EQ(now.wHour, 0);
    EXPECT_EQ(now.wSecond, 1);
    platform::kernel::setClockOffsetObserver({});
    platform::kernel::setClockOffsetMs(0);
}

TEST(Time, SetSystemTimeRefusesImpossibleDates) {
    // Each date breaks one rule: 29 February outside a leap year, month 13, 31 April, hour 24 and
    // day 0.
    const SYSTEMTIME bad[] = {
        makeTime(2013, 2, 29, 0, 0, 0), makeTime(2012, 13, 1, 0, 0, 0),
        makeTime(2012, 4, 31, 0, 0, 0), makeTime(2012, 1, 1, 24, 0, 0),
        makeTime(2012, 1, 0, 0, 0, 0),
    };
    for (const auto& time : bad) {
        EXPECT_FALSE(SetSystemTime(&time));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

TEST(Time, SetSystemTimeKeepsTheOffsetWithinAHundredYears) {
    ManualClockScope clock;
    for (WORD year : {30000, 1700}) {
        SYSTEMTIME wanted = makeTime(year, 1, 1, 0, 0, 0);
        ASSERT_TRUE(SetSystemTime(&wanted));
        // The calls succeed, but the offset stops at the limit. It is positive for 30000 and
        // negative for 1700, hence the absolute value.
        EXPECT_EQ(std::abs(platform::kernel::clockOffsetMs()), platform::kernel::clockOffsetLimitMs) << year;
    }
    platform::kernel::setClockOffsetMs(0);
}

TEST(Time, CalendarConversionRoundTrips) {
    // The dates lie on both sides of 1970, so negative milliseconds are covered too, as are a leap
    // day and the day after February 1900, which had 28 days.
    const SYSTEMTIME times[] = {
        makeTime(1970, 1, 1, 0, 0, 0), makeTime(2000, 2, 29, 12, 30, 0),
        makeTime(1900, 3, 1, 1, 2, 3), makeTime(2100, 12, 31, 23, 59, 59),
    };
    for (const auto& time : times) {
        std::int64_t ms = 0;
        ASSERT_TRUE(platform::kernel::msFromSystemTime(time, ms));
        SYSTEMTIME back = platform::kernel::systemTimeFromMs(ms);
        EXPECT_EQ(back.wYear, time.wYear);
        EXPECT_EQ(back.wMonth, time.wMonth);
        EXPECT_EQ(back.wDay, time.wDay);
        EXPECT_EQ(back.wHour, time.wHour);
        EXPECT_EQ(back.wMinute, time.wMinute);
        EXPECT_EQ(back.wSecond, time.wSecond);
    }
}

}  // namespace
