#pragma once
// Turns the head's 24-bit microsecond stamps of streamed samples into continuous 64-bit times.
// The results advance exactly as the head's counter does, anchored at the receive time of the
// session's first sample, while the meter's clock resolves the counter's wrap-arounds (every
// 2^24 µs, about 16.8 s).

#include <cstdint>

class StreamClock {
public:
    StreamClock() = default;

    // `receiveTime` is the meter's clock in microseconds when the sample was read; `stamp` the
    // head's counter value. Samples of one session go in arrival order.
    std::int64_t extend(std::int64_t receiveTime, std::uint32_t stamp);

private:
    static constexpr std::uint32_t noStamp = 0xFFFFFFFF;

    std::int64_t m_reference = 0;
    std::uint32_t m_firstStamp = noStamp;
    std::int64_t m_correction = 0;
};
