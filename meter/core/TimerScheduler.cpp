/*
 * Keeps plain and lazy timers in two sequences over one clock; only the plain ones count towards
 * the wait.
 */
#include "meter/core/TimerScheduler.h"

#include <algorithm>

#include "platform/kernel/WinTypes.h"

void TimerScheduler::startTimer(std::uint64_t id, TimerInterface::Callback callback,
                                std::uint32_t intervalMs, bool repeat, bool lazy) {
    // Clears both sequences, since a restart may change the timer from lazy to plain or back.
    stopTimer(id);
    // A repeating timer with interval 0 gets period 0 and so runs once.
    TimerEntry entry{id, m_clock.now() + intervalMs, std::move(callback), repeat ? intervalMs : 0};
    (lazy ? m_lazyTimers : m_timers).insert(std::move(entry));
}

void TimerScheduler::stopTimer(std::uint64_t id) {
    m_timers.remove(id);
    m_lazyTimers.remove(id);
}

std::uint32_t TimerScheduler::timeToWaitForNextTimer() {
    auto due = m_timers.firstDue();
    if (!due) {
        return INFINITE;
    }
    std::int64_t wait = *due - m_clock.now();
    // An overdue timer gives 0; the upper bound stays one below INFINITE, which would mean no
    // timer.
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(wait, 0, 0xFFFFFFFE));
}

void TimerScheduler::fireDueTimers() { m_timers.fireDue(m_clock.now()); }

void TimerScheduler::fireDueLazyTimers() { m_lazyTimers.fireDue(m_clock.now()); }
