/*
 * Keeps timers in a vector sorted by due time, so that firing only ever looks at the front entry.
 */
#include "meter/core/TimerSequence.h"

#include <algorithm>

void TimerSequence::insert(TimerEntry entry) {
    auto at = std::upper_bound(m_entries.begin(), m_entries.end(), entry.due,
                               [](std::int64_t due, const TimerEntry& e) { return due < e.due; });
    m_entries.insert(at, std::move(entry));
}

bool TimerSequence::remove(std::uint64_t id) {
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [id](const TimerEntry& e) { return e.id == id; });
    if (it == m_entries.end()) {
        return false;
    }
    m_entries.erase(it);
    return true;
}

std::optional<std::int64_t> TimerSequence::firstDue() const {
    if (m_entries.empty()) {
        return std::nullopt;
    }
    return m_entries.front().due;
}

void TimerSequence::fireDue(std::int64_t now) {
    // The test for the mark ends a nested fireDue at once when a callback calls it.
    while (!m_entries.empty() && m_entries.front().due != firing && m_entries.front().due <= now) {
        // Works on a copy, because the callback may insert or remove entries and so move or
        // destroy the original.
        TimerEntry fired = m_entries.front();
        m_entries.front().due = firing;
        fired.callback();
        // If the mark is gone, the callback stopped or restarted its own timer, and nothing is
        // rescheduled.
        if (!m_entries.empty() && m_entries.front().due == firing) {
            m_entries.erase(m_entries.begin());
            if (fired.period != 0) {
                const std::int64_t period = fired.period;
                // Due 100, period 30, now 170: 70 / 30 + 1 = 3 periods, so the next due time is
                // 190.
                fired.due += ((now - fired.due) / period + 1) * period;
                insert(std::move(fired));
            }
        }
    }
}
