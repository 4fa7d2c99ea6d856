#pragma once
// Turns the head's 24-bit microsecond stamps of streamed samples into continuous 64-bit times.
// The results advance exactly as the head's counter does, anchored at the receive time of the
// session's first sample, while the meter's clock resolves the counter's wrap-arounds (every
// 2^24 µs, about 16.8 s). A sample the head sends without a stamp (a status word in place of its
// reading: "Over", "SAT", ...) is given the time it was received, on the same clock. The times of
// one session never go back: a sample is never given a time before the one of the sample before.

#include <cstdint>

class StreamClock {
public:
    StreamClock() = default;

    // `receiveTime` is the meter's clock in microseconds when the sample was read; `stamp` the
    // head's counter value. Samples of one session go in arrival order.
    std::int64_t extend(std::int64_t receiveTime, std::uint32_t stamp);
    // The time of a sample without a stamp read at `receiveTime`: that time, moved as the stamped
    // samples' times are moved onto the head's counter.
    std::int64_t unstamped(std::int64_t receiveTime);

private:
    static constexpr std::uint32_t noStamp = 0xFFFFFFFF;

    // The time given, or the one before it when the time would go back.
    std::int64_t given(std::int64_t time);

    std::int64_t m_reference = 0;
    std::uint32_t m_firstStamp = noStamp;
    std::int64_t m_correction = 0;
    bool m_anyGiven = false;
    std::int64_t m_lastGiven = 0;
};
