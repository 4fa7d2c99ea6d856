#include "meter/core/DateTime.h"

#include "meter/core/FatalCheck.h"
#include "platform/kernel/Time.h"

DateTime DateTime::now() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return DateTime(Date(now.wYear, monthFromNumber(now.wMonth), now.wDay),
                    Time(now.wHour, now.wMinute, now.wSecond));
}

std::wstring DateTime::toString() const {
    return m_date.toString() + L" " + m_time.toString();
}

namespace {

void setDate(SYSTEMTIME& clock, const Date& date) {
    clock.wYear = static_cast<WORD>(date.year());
    clock.wMonth = static_cast<WORD>(monthNumber(date.month()));
    clock.wDayOfWeek = 0;
    clock.wDay = static_cast<WORD>(date.day());
}

void setSystemTime(const SYSTEMTIME& now) {
    checkWin32Result(SetSystemTime(&now), "SetSystemTime(&now)", ".\\TimeUtil", 223);
}

}  // namespace

void setClock(const DateTime& dateTime) {
    const Time& time = dateTime.time();
    SYSTEMTIME now{};
    setDate(now, dateTime.date());
    now.wHour = static_cast<WORD>(time.hour());
    now.wMinute = static_cast<WORD>(time.minute());
    now.wSecond = static_cast<WORD>(time.second());
    now.wMilliseconds = 0;
    setSystemTime(now);
}

void setClockDate(const Date& date) {
    const platform::kernel::ClockReading clock = platform::kernel::readClock();
    SYSTEMTIME now = clock.time;
    if (clock.standing) {
        // A clock standing at the end of its years shows its last millisecond, not a time of day
        // of its own: kept, it would turn the date just set into the next day at once, before the
        // time could be set. The day set starts at its beginning instead.
        now.wHour = now.wMinute = now.wSecond = now.wMilliseconds = 0;
    }
    setDate(now, date);
    setSystemTime(now);
}

void setClock(int year, Month month, int day, int hour, int minute, int second) {
    setClock(DateTime(year, month, day, hour, minute, second));
}
