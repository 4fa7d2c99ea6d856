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

void setClock(const DateTime& dateTime) {
    const Date& date = dateTime.date();
    const Time& time = dateTime.time();
    SYSTEMTIME now{};
    now.wYear = static_cast<WORD>(date.year());
    now.wMonth = static_cast<WORD>(monthNumber(date.month()));
    now.wDayOfWeek = 0;
    now.wDay = static_cast<WORD>(date.day());
    now.wHour = static_cast<WORD>(time.hour());
    now.wMinute = static_cast<WORD>(time.minute());
    now.wSecond = static_cast<WORD>(time.second());
    now.wMilliseconds = 0;
    checkWin32Result(SetSystemTime(&now), "SetSystemTime(&now)", ".\\TimeUtil", 223);
}

void setClock(int year, Month month, int day, int hour, int minute, int second) {
    setClock(DateTime(year, month, day, hour, minute, second));
}
