#pragma once
// The timer service of the main thread: plain timers decide how long the main loop may sleep and
// run when its wait times out; lazy timers run after a message wake-up once they are due.

#include <cstdint>

#include "meter/core/TickClock.h"
#include "meter/core/TimerSequence.h"

class TimerScheduler {
public:
    void startTimer(std::uint64_t id, TimerInterface::Callback callback, std::uint32_t intervalMs,
                    bool repeat, bool lazy);
    void stopTimer(std::uint64_t id);

    // Milliseconds until the first plain timer falls due: INFINITE without one, else clamped to
    // 0 ... 0xFFFFFFFE.
    std::uint32_t timeToWaitForNextTimer();
    void fireDueTimers();
    void fireDueLazyTimers();

    // Restarts the clock from a wrap count and last value of zero.
    void resetClock() { m_clock.reset(); }

private:
    TimerSequence m_timers;
    TimerSequence m_lazyTimers;
    TickClock m_clock;
};
