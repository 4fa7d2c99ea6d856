/*
 * Checks when TimerScheduler fires its timers and how long it tells the caller to wait. A Timer
 * takes its id from the service and starts and stops itself through it, while the scheduler holds
 * the callbacks and runs those that are due when fireDueTimers() is called. Nothing fires by
 * itself: a test advances the manual clock, then asks the scheduler to fire. Timers must be
 * destroyed before their service, because ending a Timer cancels it there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meter/core/TimerInterface.h"
#include "meter/core/TimerScheduler.h"
#include "platform/kernel/Clock.h"

namespace {

using platform::kernel::ManualClockScope;

// The timer service as Brain offers it, without Brain's managers.
class TestService : public TimerInterface {
public:
    void startTimer(std::uint64_t id, Callback callback, std::uint32_t intervalMs, bool repeat,
                    bool lazy) override {
        scheduler.startTimer(id, std::move(callback), intervalMs, repeat, lazy);
    }
    void stopTimer(std::uint64_t id) override { scheduler.stopTimer(id); }

    TimerScheduler scheduler;
};

class TimerSchedulerTest : public testing::Test {
protected:
    // The clock is declared before the service, so the scheduler sees manual time from its first
    // reading on.
    ManualClockScope m_clock;
    TestService m_service;
    std::vector<std::string> m_fired;

    // The name is captured by value, since the callback runs long after this call has returned.
    TimerInterface::Callback record(std::string name) {
        return [this, name] { m_fired.push_back(name); };
    }
    // Advances in one jump and fires in one pass, as if the caller had been held up for the whole
    // time.
    void advanceAndFire(std::uint64_t ms) {
        m_clock.advance(ms);
        m_service.scheduler.fireDueTimers();
    }
};

TEST_F(TimerSchedulerTest, IdsStartAtOneAndAreUniquePerTimer) {
    Timer first(m_service);
    Timer second(m_service);
    EXPECT_EQ(first.id(), 1u);
    EXPECT_EQ(second.id(), 2u);
}

TEST_F(TimerSchedulerTest, WaitIsInfiniteWithoutPlainTimersAndZeroWhenOneIsDue) {
    EXPECT_EQ(m_service.scheduler.timeToWaitForNextTimer(), 0xFFFFFFFFu);
    Timer lazy(m_service);
    lazy.start(record("lazy"), 100, false, true);
    // A lazy timer must not wake the caller, so it is left out of the wait.
    EXPECT_EQ(m_service.scheduler.timeToWaitForNextTimer(), 0xFFFFFFFFu);
    Timer plain(m_service);
    plain.start(record("plain"), 250);
    EXPECT_EQ(m_service.scheduler.timeToWaitForNextTimer(), 250u);
    m_clock.advance(300);
    // The timer is 50 ms overdue. The wait has to stop at 0, since an unsigned difference would
    // wrap to a huge value.
    EXPECT_EQ(m_service.scheduler.timeToWaitForNextTimer(), 0u);
}

TEST_F(TimerSchedulerTest, LongWaitIsClampedBelowInfinite) {
    Timer timer(m_service);
    timer.start(record("t"), 0xFFFFFFFF);
    // 0xFFFFFFFF means that no timer is waiting, so a real wait of that length is reported one
    // shorter.
    EXPECT_EQ(m_service.scheduler.timeToWaitForNextTimer(), 0xFFFFFFFEu);
}

TEST_F(TimerSchedulerTest, DelayedPeriodicTimerFiresOnceAndSkipsMissedPeriods) {
    Timer timer(m_service);
    timer.start(record("tick"), 1000, true);
    advanceAndFire(3300);
    EXPECT_EQ(m_fired.size(), 1u);
    // The periods due at 2000 and 3000 are dropped, and the next falls on 4000, 4000 - 3300 = 700
    // ms away. The timer keeps its original beat instead of counting from the late call.
    EXPECT_EQ(m_service.scheduler.timeToWaitForNextTimer(), 700u);
    advanceAndFire(700);
    EXPECT_EQ(m_fired.size(), 2u);
}

TEST_F(TimerSchedulerTest, StartingAnIdAgainReplacesItsTimer) {
    Timer timer(m_service);
    timer.start(record("first"), 100);
    timer.start(record("second"), 200);
    advanceAndFire(1000);
    EXPECT_EQ(m_fired, (std::vector<std::string>{"second"}));
}

TEST_F(TimerSchedulerTest, EqualDueTimesFireInTheOrderStarted) {
    Timer a(m_service), b(m_service), c(m_service);
    // Started as b, a, c, while the ids run a, b, c. The earlier due time puts c first, and the
    // tie at 50 ms goes to b because it was started first, not by id.
    b.start(record("b"), 50);
    a.start(record("a"), 50);
    c.start(record("c"), 40);
    advanceAndFire(50);
    EXPECT_EQ(m_fired, (std::vector<std::string>{"c", "b", "a"}));
}

TEST_F(TimerSchedulerTest, CallbackThatStopsItsOwnPeriodicTimerEndsIt) {
    Timer timer(m_service);
    timer.start([&] {
        m_fired.push_back("once");
        timer.stop();
    }, 100, true);
    advanceAndFire(100);
    advanceAndFire(1000);
    EXPECT_EQ(m_fired.size(), 1u);
    // The stop comes while the timer's own callback is running, so the scheduler must not put the
    // periodic timer back afterwards.
    EXPECT_EQ(m_service.scheduler.timeToWaitForNextTimer(), 0xFFFFFFFFu);
}

TEST_F(TimerSchedulerTest, CallbackThatRestartsItsTimerGetsTheNewInterval) {
    Timer timer(m_service);
    timer.start([&] {
        m_fired.push_back("restart");
        timer.start(record("later"), 500, true);
    }, 100, true);
    advanceAndFire(100);
    // The restart replaces both callback and period. Rescheduling the old timer after its callback
    // would give 100 here.
    EXPECT_EQ(m_service.scheduler.timeToWaitForNextTimer(), 500u);
    advanceAndFire(500);
    EXPECT_EQ(m_fired, (std::vector<std::string>{"restart", "later"}));
}

TEST_F(TimerSchedulerTest, PeriodicTimerWhoseCallbackStartsAnotherIsStillRescheduled) {
    Timer periodic(m_service);
    Timer other(m_service);
    periodic.start([&] {
        m_fired.push_back("periodic");
        other.start(record("other"), 0);
    }, 100, true);
    advanceAndFire(100);
    // The timer started with interval 0 is due at once and runs in the same pass.
    EXPECT_EQ(m_fired, (std::vector<std::string>{"periodic", "other"}));
    // Starting a different timer inside the callback must not be taken for a restart of the
    // running one, so periodic is due again at 200.
    EXPECT_EQ(m_service.scheduler.timeToWaitForNextTimer(), 100u);
}

TEST_F(TimerSchedulerTest, LazyTimersRunOnlyWhenLazyTimersAreFired) {
    Timer lazy(m_service);
    lazy.start(record("lazy"), 100, false, true);
    // The lazy timer is 100 ms overdue, yet the ordinary pass leaves it alone; it waits for
    // fireDueLazyTimers().
    advanceAndFire(200);
    EXPECT_TRUE(m_fired.empty());
    m_service.scheduler.fireDueLazyTimers();
    EXPECT_EQ(m_fired, (std::vector<std::string>{"lazy"}));
}

TEST_F(TimerSchedulerTest, DestroyingATimerCancelsIt) {
    {
        Timer timer(m_service);
        timer.start(record("gone"), 10);
    }
    advanceAndFire(100);
    EXPECT_TRUE(m_fired.empty());
}

TEST(TimerSchedulerClock, KeepsCountingAcrossTheTickCountWrap) {
    // Starts 100 ms before a 32-bit tick count wraps to 0, which is why this test sets up its own
    // clock. After 200 ms the 32-bit count stands at 100, far below its value at the start, yet
    // 100 of the 300 ms must remain. Comparing raw tick values would get this wrong.
    ManualClockScope clock(0xFFFFFFFFull - 99);
    TestService service;
    std::vector<int> fired;
    Timer timer(service);
    // First reading of the clock happens here, just before the wrap.
    timer.start([&] { fired.push_back(1); }, 300);
    clock.advance(200);
    service.scheduler.fireDueTimers();
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(service.scheduler.timeToWaitForNextTimer(), 100u);
    clock.advance(100);
    service.scheduler.fireDueTimers();
    EXPECT_EQ(fired.size(), 1u);
}

}  // namespace
