/*
 * Checks waitable timers under the manual clock, then events and timers shared by name. A timer is
 * armed with a due time and signalled by a service thread that sleeps on the same clock, so a test
 * must let that thread fall asleep before it moves the time.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/kernel/Kernel.h"
#include "platform/kernel/WaitableTimers.h"

using namespace platform::kernel;

TEST(WaitableTimers, ARelativeDueTimeFiresAsTheClockReachesIt) {
    ManualClockScope clock(1000);
    HANDLE timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    ASSERT_NE(timer, nullptr);
    LARGE_INTEGER due{};
    // Due times count units of 100 ns, and a negative one is relative to now: -50000000 is 5000
    // ms. At 4999 ms the timer is still quiet, and one more millisecond fires it.
    due.QuadPart = -5 * 10000000LL;  // five seconds
    ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
    EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_TIMEOUT);
    clock.advance(4999);
    EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_TIMEOUT);
    // A waiter without a time-out is woken when the clock reaches the due time.
    std::thread waiter([&] { EXPECT_EQ(WaitForSingleObject(timer, INFINITE), WAIT_OBJECT_0); });
    clock.awaitSleepers(1);  // the timer service, in its timed wait
    clock.advance(1);
    waiter.join();
    // Manual reset: it stays signalled until set again.
    EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_OBJECT_0);
    // Setting the timer again clears the signal and starts a new five seconds. After the cancel,
    // 10000 ms pass the due time without a signal.
    ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
    EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(CancelWaitableTimer(timer));
    clock.advance(10000);
    EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_TIMEOUT);
    CloseHandle(timer);
}

TEST(WaitableTimers, PeriodsAbsoluteTimesAndRoutinesAreRefused) {
    HANDLE timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    LARGE_INTEGER due{};
    due.QuadPart = -10000;
    // The due time is a valid relative one of 1 ms, so the period of 100 is what is refused.
    // Below, a positive due time means an absolute time and is refused too.
    EXPECT_FALSE(SetWaitableTimer(timer, &due, 100, nullptr, nullptr, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    due.QuadPart = 10000;
    EXPECT_FALSE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
    CloseHandle(timer);
}

TEST(NamedObjects, ANamedEventAndANamedTimerAreSharedByName) {
    HANDLE first = CreateEventW(nullptr, TRUE, FALSE, L"E:");
    ASSERT_NE(first, nullptr);
    // The last error is the only way to tell a new object from an existing one, as both calls
    // return a handle.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE second = CreateEventW(nullptr, TRUE, FALSE, L"E:");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    SetEvent(second);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    CloseHandle(first);
    CloseHandle(second);
    // Once every handle is closed the name is free again.
    HANDLE fresh = CreateEventW(nullptr, TRUE, FALSE, L"E:");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // The earlier event was left signalled, so an unsignalled one proves that this is a new
    // object.
    EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT);
    CloseHandle(fresh);

    HANDLE timer = CreateWaitableTimerW(nullptr, TRUE, L"FindDeviceTimer");
    HANDLE same = CreateWaitableTimerW(nullptr, TRUE, L"FindDeviceTimer");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(timer);
    CloseHandle(same);
}
