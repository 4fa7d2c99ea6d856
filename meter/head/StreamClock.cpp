#include "meter/head/StreamClock.h"

namespace {

constexpr std::int64_t counterRange = std::int64_t{1} << 24;

}  // namespace

std::int64_t StreamClock::extend(std::int64_t receiveTime, std::uint32_t stamp) {
    if (m_firstStamp == noStamp) {
        m_reference = receiveTime;
        m_firstStamp = stamp;
        m_correction = 0;
        return given(receiveTime);
    }
    // The remainders keep the sign of the dividend, as the head's own arithmetic does.
    std::int64_t ticks = (static_cast<std::int64_t>(stamp) -
                          static_cast<std::int64_t>(m_firstStamp) + counterRange) %
                         counterRange;
    std::int64_t elapsed = (receiveTime - m_reference) % counterRange;
    // How far the meter's reading is off the head's counter, between -2^23 and 2^23.
    std::int64_t step =
        ((ticks - elapsed + 3 * counterRange / 2) % counterRange) - counterRange / 2;
    m_reference = (m_reference - step + counterRange) % counterRange;
    m_correction += step;
    return given(receiveTime + m_correction);
}

std::int64_t StreamClock::unstamped(std::int64_t receiveTime) {
    return given(receiveTime + m_correction);
}

std::int64_t StreamClock::given(std::int64_t time) {
    // A sample without a stamp takes its time from when its block was read, which lies after the
    // head took it by as much as a block's wait: the next stamped sample can be stamped before it.
    if (m_anyGiven && time < m_lastGiven) {
        return m_lastGiven;
    }
    m_anyGiven = true;
    m_lastGiven = time;
    return time;
}
