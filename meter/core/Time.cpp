/*
 * Builds a range-checked time of day and formats its hour and minute with two digits each, so
 * 7:05:59 reads "07:05": the seconds are cut off, not rounded.
 */
#include "meter/core/Time.h"

#include "meter/core/FatalCheck.h"
#include "platform/kernel/Format.h"

Time::Time(int hour, int minute, int second) : m_hour(hour), m_minute(minute), m_second(second) {
    // 23:59:59 passes; 24:00:00 already stops here.
    checkCondition(m_hour >= 0 && m_hour <= 23, "m_hour >= 0 && m_hour <= 23", ".\\TimeUtil", 123);
    checkCondition(m_minute >= 0 && m_minute <= 59, "m_minute >= 0 && m_minute <= 59",
                   ".\\TimeUtil", 124);
    checkCondition(m_second >= 0 && m_second <= 59, "m_second >= 0 && m_second <= 59",
                   ".\\TimeUtil", 125);
}

std::wstring Time::toString() const {
    return platform::kernel::formatW(L"%02d:%02d", m_hour, m_minute);
}
