/*
 * Widens the tick count to 64 bits; now() must run at least once per wrap, about 49.7 days, or a
 * wrap goes uncounted.
 */
#include "meter/core/TickClock.h"

#include "platform/kernel/Time.h"

std::int64_t TickClock::now() {
    std::uint32_t count = timeGetTime();
    if (count < m_lastTickCount) {
        ++m_tickWraps;
    }
    m_lastTickCount = count;
    return (static_cast<std::int64_t>(m_tickWraps) << 32) + count;
}

void TickClock::reset() {
    m_lastTickCount = 0;
    m_tickWraps = 0;
}
