/*
 * Extends the 32-bit tick count to 64 bits by adding up differences between readings. A new clock
 * first brings the shared state up to date under the lock and copies it; afterwards update() works
 * on its own members without locking.
 */
#include "meter/core/MillisecondClock.h"

#include "platform/kernel/Sync.h"
#include "platform/kernel/Time.h"

namespace {

// Created on first use (thread-safe) and never destroyed before the end of the program.
struct SharedClock {
    CRITICAL_SECTION lock;
    std::uint32_t lastTickCount = 0;
    std::uint64_t totalMs = 0;
};

SharedClock& sharedClock() {
    static SharedClock* clock = new SharedClock;
    return *clock;
}

}  // namespace

MillisecondClock::MillisecondClock() {
    timeBeginPeriod(1);
    SharedClock& shared = sharedClock();
    EnterCriticalSection(&shared.lock);
    std::uint32_t now = timeGetTime();
    // Unsigned subtraction survives the wrap: from 0xFFFFFFF0 to 0x10 it gives 32 ms.
    shared.totalMs += static_cast<std::uint32_t>(now - shared.lastTickCount);
    shared.lastTickCount = now;
    m_lastTickCount = shared.lastTickCount;
    m_totalMs = shared.totalMs;
    LeaveCriticalSection(&shared.lock);
}

MillisecondClock::MillisecondClock(const MillisecondClock& other)
    : m_lastTickCount(other.m_lastTickCount), m_totalMs(other.m_totalMs) {
    // Each object, copies included, begins a period that its destructor ends.
    timeBeginPeriod(1);
}

MillisecondClock::~MillisecondClock() { timeEndPeriod(1); }

void MillisecondClock::update() {
    std::uint32_t now = timeGetTime();
    m_totalMs += static_cast<std::uint32_t>(now - m_lastTickCount);
    m_lastTickCount = now;
}
