#pragma once
// The time stamp of readings: a signed count of microseconds taken from the millisecond clock
// (so always whole milliseconds). A distinct type rather than a bare integer, so that it never
// converts silently into or out of the other value types the display passes around.

#include <cstdint>

class CTimeStamp {
public:
    constexpr CTimeStamp() = default;
    constexpr explicit CTimeStamp(std::int64_t microseconds) : m_microseconds(microseconds) {}

    constexpr std::int64_t microseconds() const { return m_microseconds; }

    friend constexpr bool operator==(CTimeStamp, CTimeStamp) = default;

private:
    std::int64_t m_microseconds = 0;
};
