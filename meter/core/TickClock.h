#pragma once
// The 64-bit millisecond clock of the timer service, over the 32-bit multimedia tick count: the
// wrap count goes up whenever the count is found smaller than the last value read.

#include <cstdint>

class TickClock {
public:
    // Reads the tick count once.
    std::int64_t now();
    // Back to a wrap count and last value of zero.
    void reset();

private:
    std::uint32_t m_lastTickCount = 0;
    std::uint32_t m_tickWraps = 0;
};
