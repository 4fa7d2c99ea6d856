#pragma once
// The timers of one thread: when each is due and which fires next. Plain data; the owning queue
// guards it.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/user/Messages.h"

namespace platform::user {

class ThreadTimers {
public:
    struct Timer {
        HWND window;
        UINT_PTR id;
        UINT interval;
        TIMERPROC function;
        std::uint64_t dueMs;
    };

    // Sets or replaces the timer (window, id); returns the id.
    UINT_PTR set(HWND window, UINT_PTR id, UINT interval, TIMERPROC function, std::uint64_t nowMs);
    // A new id for a thread timer, unique in the process.
    static UINT_PTR newThreadTimerId();
    bool contains(HWND window, UINT_PTR id) const;
    bool kill(HWND window, UINT_PTR id);
    void killAll(HWND window);

    // The first due timer (in order of due time) that passes the window filter.
    const Timer* due(std::uint64_t nowMs, HWND filterWindow, bool threadOnly) const;
    // A timer that fired starts its next interval from now.
    void restart(HWND window, UINT_PTR id, std::uint64_t nowMs);
    std::optional<std::uint64_t> nextDue() const;

private:
    std::vector<Timer>::iterator find(HWND window, UINT_PTR id);
    std::vector<Timer>::const_iterator find(HWND window, UINT_PTR id) const;

    std::vector<Timer> m_timers;
};

}  // namespace platform::user
