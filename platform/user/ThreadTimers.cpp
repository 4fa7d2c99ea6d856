/*
 * Keeps a thread's timers in an unsorted list, keyed by window and id together, with a null window
 * for timers of the thread itself. Each holds the absolute time at which it is next due; nothing
 * runs by itself, so the owner asks what is due and then restarts what it took.
 */
#include "platform/user/ThreadTimers.h"

#include <algorithm>
#include <atomic>

namespace platform::user {

UINT_PTR ThreadTimers::newThreadTimerId() {
    // Atomic because threads share the counter; it starts at 1, as setTimer treats 0 as no id.
    static std::atomic<UINT_PTR> next{1};
    return next++;
}

std::vector<ThreadTimers::Timer>::iterator ThreadTimers::find(HWND window, UINT_PTR id) {
    return std::find_if(m_timers.begin(), m_timers.end(),
                        [&](const Timer& t) { return t.window == window && t.id == id; });
}

std::vector<ThreadTimers::Timer>::const_iterator ThreadTimers::find(HWND window, UINT_PTR id) const {
    return std::find_if(m_timers.begin(), m_timers.end(),
                        [&](const Timer& t) { return t.window == window && t.id == id; });
}

UINT_PTR ThreadTimers::set(HWND window, UINT_PTR id, UINT interval, TIMERPROC function,
                           std::uint64_t nowMs) {
    // An interval of 0 is raised to the minimum, so a restarted timer is not due again at once.
    interval = std::max(interval, USER_TIMER_MINIMUM);
    Timer timer{window, id, interval, function, nowMs + interval};
    auto it = find(window, id);
    // Setting a running timer again also starts its period afresh.
    if (it != m_timers.end()) {
        *it = timer;
    } else {
        m_timers.push_back(timer);
    }
    return id;
}

bool ThreadTimers::contains(HWND window, UINT_PTR id) const { return find(window, id) != m_timers.end(); }

bool ThreadTimers::kill(HWND window, UINT_PTR id) {
    auto it = find(window, id);
    if (it == m_timers.end()) {
        return false;
    }
    m_timers.erase(it);
    return true;
}

void ThreadTimers::killAll(HWND window) {
    std::erase_if(m_timers, [&](const Timer& t) { return t.window == window; });
}

const ThreadTimers::Timer* ThreadTimers::due(std::uint64_t nowMs, HWND filterWindow,
                                             bool threadOnly) const {
    const Timer* first = nullptr;
    for (const Timer& t : m_timers) {
        if (t.dueMs > nowMs) continue;
        // threadOnly overrides filterWindow; without it, a null filterWindow admits all timers.
        if (threadOnly ? t.window != nullptr : (filterWindow && t.window != filterWindow)) continue;
        // With timers due at 500, 300 and 700 and a clock of 600, the one at 300 wins. On a tie
        // the earlier in the list stays.
        if (!first || t.dueMs < first->dueMs) first = &t;
    }
    return first;
}

void ThreadTimers::restart(HWND window, UINT_PTR id, std::uint64_t nowMs) {
    auto it = find(window, id);
    if (it != m_timers.end()) {
        it->dueMs = nowMs + it->interval;
    }
}

std::optional<std::uint64_t> ThreadTimers::nextDue() const {
    std::optional<std::uint64_t> next;
    for (const Timer& t : m_timers) {
        // The result may lie in the past when a due timer has not been taken yet.
        if (!next || t.dueMs < *next) next = t.dueMs;
    }
    return next;
}

}  // namespace platform::user
