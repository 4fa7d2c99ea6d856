#pragma once
// A date and a time of day, and the device clock.

#include <string>

#include "meter/core/Date.h"
#include "meter/core/Time.h"

class DateTime {
public:
    DateTime(const Date& date, const Time& time) : m_date(date), m_time(time) {}
    // Stores the six values as they are, without checks.
    DateTime(int year, Month month, int day, int hour, int minute, int second)
        : m_date(Date::Unchecked{}, year, month, day),
          m_time(Time::Unchecked{}, hour, minute, second) {}

    // The local date and time, with the checks of Date and Time.
    static DateTime now();

    const Date& date() const { return m_date; }
    const Time& time() const { return m_time; }

    // The date text, a blank, the time text: "Mar/05/2013 14:07".
    std::wstring toString() const;

private:
    Date m_date;
    Time m_time;
};

// Sets the device clock (the board keeps it); a refused time is fatal.
void setClock(const DateTime& dateTime);
void setClock(int year, Month month, int day, int hour, int minute, int second);
// Sets the date and keeps the clock's time of day, to the millisecond: the clock moves by whole
// days, so a changed date costs no part of a second.
void setClockDate(const Date& date);
