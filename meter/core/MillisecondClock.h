#pragma once
// A millisecond clock that keeps counting across the wrap of the 32-bit tick count. Every clock
// starts from the state of one shared clock of the program, so all clocks count from the same
// origin (the tick count's zero). A clock belongs to one thread and must be read at least once
// every 2^32 ms to stay right.

#include <cstdint>

class MillisecondClock {
public:
    MillisecondClock();
    ~MillisecondClock();
    MillisecondClock(const MillisecondClock& other);
    MillisecondClock& operator=(const MillisecondClock& other) = default;

    void update();
    std::uint64_t milliseconds() {
        update();
        return m_totalMs;
    }
    std::uint64_t microseconds() { return milliseconds() * 1000; }

private:
    std::uint32_t m_lastTickCount = 0;
    std::uint64_t m_totalMs = 0;
};
