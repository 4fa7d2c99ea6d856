#pragma once
// The one clock source behind tick counts, timed waits and local time. The program runs on the
// real clock; tests install a manual clock that moves only when told to, so timers and time-outs
// can be driven exactly (including across the wrap of the 32-bit tick count).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace platform::kernel {

class WaitLock;
class Waiter;

class ClockSource {
public:
    virtual ~ClockSource() = default;
    // Milliseconds since the clock's origin; the 32-bit tick counts are its low bits.
    virtual std::uint64_t nowMs() const = 0;
    // Wall-clock time in milliseconds since 1970-01-01 00:00 UTC.
    virtual std::int64_t utcWallMs() const = 0;
    // How far the machine's local time is ahead of UTC now, in milliseconds (its time zone and
    // daylight-saving time).
    virtual std::int64_t zoneOffsetMs() const = 0;
    // The machine's local time as a zone-less count of milliseconds since 1970-01-01 00:00.
    std::int64_t localWallMs() const { return utcWallMs() + zoneOffsetMs(); }
    // Sleeps with the armed `waiter` (with waitLock() held in `lock`) until it is woken or until
    // nowMs() reaches `deadlineMs`. Spurious returns are allowed; callers re-check.
    virtual void sleep(std::unique_lock<WaitLock>& lock, Waiter& waiter, std::uint64_t deadlineMs) = 0;
};

// The host's monotonic clock (milliseconds since the host started), its time and its time zone.
class RealClock final : public ClockSource {
public:
    std::uint64_t nowMs() const override;
    std::int64_t utcWallMs() const override;
    std::int64_t zoneOffsetMs() const override;
    void sleep(std::unique_lock<WaitLock>& lock, Waiter& waiter, std::uint64_t deadlineMs) override;
};

// A clock that moves only by set and advance, in a machine whose local time is UTC. Moving it wakes
// every timed wait so that waits whose deadline passed return WAIT_TIMEOUT.
class ManualClock final : public ClockSource {
public:
    // 2013-03-05 00:00:00 at tick 0 unless set otherwise.
    static constexpr std::int64_t defaultWallAtZero = 1362441600000LL;

    explicit ManualClock(std::uint64_t startMs = 0, std::int64_t wallAtZeroMs = defaultWallAtZero);

    std::uint64_t nowMs() const override { return m_now.load(); }
    std::int64_t utcWallMs() const override;
    std::int64_t zoneOffsetMs() const override { return 0; }
    void sleep(std::unique_lock<WaitLock>& lock, Waiter& waiter, std::uint64_t deadlineMs) override;

    void set(std::uint64_t ms);
    void advance(std::uint64_t ms);
    // Number of threads in a timed wait on this clock: tests wait for a thread to be asleep
    // before they move the clock.
    std::size_t sleeperCount() const;
    // Blocks (on real time) until at least `count` threads sleep on this clock; throws
    // std::runtime_error, saying what it waited for, when they do not within `within`.
    void awaitSleepers(std::size_t count, std::chrono::milliseconds within = std::chrono::seconds(30)) const;
    // The same, false when they do not within `within`: for a caller that waits for something
    // else as well.
    bool sleepersWithin(std::size_t count, std::chrono::milliseconds within) const;

private:
    std::atomic<std::uint64_t> m_now;
    std::int64_t m_wallAtZero;
};

ClockSource& clockSource();
// Installs a clock source (null restores the real clock). The caller keeps it alive while installed.
void setClockSource(ClockSource* source);

// Installs a manual clock for the life of the scope.
class ManualClockScope {
public:
    explicit ManualClockScope(std::uint64_t startMs = 0);
    ~ManualClockScope();
    ManualClockScope(const ManualClockScope&) = delete;
    ManualClockScope& operator=(const ManualClockScope&) = delete;

    ManualClock& clock() { return m_clock; }
    void advance(std::uint64_t ms) { m_clock.advance(ms); }
    void awaitSleepers(std::size_t count = 1) const { m_clock.awaitSleepers(count); }
    bool sleepersWithin(std::size_t count, std::chrono::milliseconds within) const {
        return m_clock.sleepersWithin(count, within);
    }
    void set(std::uint64_t ms) { m_clock.set(ms); }

private:
    ManualClock m_clock;
};

// Sleep runs on real time, scaled: tests shorten the program's fixed pauses with a factor below 1.
void setSleepScale(double scale);
double sleepScale();

}  // namespace platform::kernel
