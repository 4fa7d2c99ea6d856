#pragma once
// Timers ordered by due time (earliest first); entries with equal due times keep the order in
// which they were started. A handful of entries: scheduling and cancelling are linear.

#include <optional>
#include <vector>

#include "meter/core/TimerEntry.h"

class TimerSequence {
public:
    void insert(TimerEntry entry);
    // Removes the first entry with the id; false when there is none.
    bool remove(std::uint64_t id);
    bool empty() const { return m_entries.empty(); }
    std::optional<std::int64_t> firstDue() const;
    // Runs the entries due at `now`. A fired entry stays first, marked, while its callback runs,
    // so that timers the callback starts go behind it; the callback may stop or restart its own
    // timer. A periodic timer is then rescheduled at the first multiple of its period after now:
    // periods missed while the thread was busy are skipped, never run twice.
    void fireDue(std::int64_t now);

private:
    static constexpr std::int64_t firing = -1;
    std::vector<TimerEntry> m_entries;
};
