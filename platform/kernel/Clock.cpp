/*
 * Supplies time and timed sleeping either from the host's clocks or from a clock that moves on
 * command. One atomic pointer selects the source in use. The manual clock lists its sleeping
 * threads under waitLock(), and moving it stores the new time before waking them, so that each one
 * re-checks its deadline against the new time.
 */
#include "platform/kernel/Clock.h"

#include <chrono>
#include <ctime>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/kernel/KernelObject.h"

namespace platform::kernel {

namespace {

RealClock g_realClock;
std::atomic<ClockSource*> g_clock{&g_realClock};
std::atomic<double> g_sleepScale{1.0};

// Every thread currently sleeping on a manual clock; moving the clock wakes them all. Never
// destroyed: a service thread (the waitable timers') may still leave its sleep while the process
// runs its exit handlers.
std::vector<Waiter*>& manualSleepers() {
    static auto* sleepers = new std::vector<Waiter*>;
    return *sleepers;
}

}  // namespace

// Read from the steady clock, so setting the machine's date or time neither shortens nor stretches
// a timed wait.
std::uint64_t RealClock::nowMs() const {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::int64_t RealClock::utcWallMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t RealClock::zoneOffsetMs() const {
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    localtime_r(&seconds, &local);
    // tm_gmtoff counts seconds east of UTC with daylight-saving time included: 3600 (one hour
    // ahead) gives 3600000.
    return static_cast<std::int64_t>(local.tm_gmtoff) * 1000;
}

void RealClock::sleep(std::unique_lock<WaitLock>& lock, Waiter& waiter, std::uint64_t deadlineMs) {
    // nowMs() counts steady_clock's milliseconds, the clock the waiter's deadline is on.
    waiter.sleep(lock, deadlineMs);
}

ManualClock::ManualClock(std::uint64_t startMs, std::int64_t wallAtZeroMs)
    : m_now(startMs), m_wallAtZero(wallAtZeroMs) {}

std::int64_t ManualClock::utcWallMs() const {
    // The wall time belongs to tick 0, not to the starting tick: a clock started at 5000 already
    // reads m_wallAtZero + 5000.
    return m_wallAtZero + static_cast<std::int64_t>(m_now.load());
}

void ManualClock::sleep(std::unique_lock<WaitLock>& lock, Waiter& waiter, std::uint64_t deadlineMs) {
    // The caller holds waitLock(), which set() also takes, so the clock cannot move between this
    // check and the entry in the list. Without that, a move could be missed and the thread would
    // sleep on past its deadline.
    if (deadlineMs <= m_now.load()) {
        return;
    }
    auto& sleepers = manualSleepers();
    sleepers.push_back(&waiter);
    // With the largest possible deadline, real time does not end this sleep; it takes a wake, from
    // set() or from whatever else wakes the waiter.
    waiter.sleep(lock, UINT64_MAX);
    std::erase(sleepers, &waiter);
}

void ManualClock::set(std::uint64_t ms) {
    std::lock_guard lock(waitLock());
    m_now.store(ms);
    for (auto* waiter : manualSleepers()) {
        waiter->wake();
    }
}

void ManualClock::advance(std::uint64_t ms) { set(m_now.load() + ms); }

std::size_t ManualClock::sleeperCount() const {
    std::lock_guard lock(waitLock());
    return manualSleepers().size();
}

bool ManualClock::sleepersWithin(std::size_t count, std::chrono::milliseconds within) const {
    const auto limit = std::chrono::steady_clock::now() + within;
    // Polls on real time, as the manual clock stands still meanwhile. The count is checked before
    // the limit, so even a zero `within` gets one check.
    while (sleeperCount() < count) {
        if (std::chrono::steady_clock::now() >= limit) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void ManualClock::awaitSleepers(std::size_t count, std::chrono::milliseconds within) const {
    if (!sleepersWithin(count, within)) {
        throw std::runtime_error("waited " + std::to_string(within.count()) + " ms for " + std::to_string(count) +
                                 " threads asleep on the manual clock; " + std::to_string(sleeperCount()) +
                                 " are");
    }
}

ClockSource& clockSource() { return *g_clock.load(); }

void setClockSource(ClockSource* source) { g_clock.store(source ? source : &g_realClock); }

ManualClockScope::ManualClockScope(std::uint64_t startMs) : m_clock(startMs) {
    setClockSource(&m_clock);
}

// Goes back to the real clock whatever was installed before, so scopes are not to be nested.
ManualClockScope::~ManualClockScope() { setClockSource(nullptr); }

void setSleepScale(double scale) { g_sleepScale.store(scale); }

double sleepScale() { return g_sleepScale.load(); }

}  // namespace platform::kernel
