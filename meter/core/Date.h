#pragma once
// A calendar date. Constructing one out of range stops the program (fatal check).

#include <compare>
#include <string>

#include "meter/core/Month.h"

class DateTime;

class Date {
public:
    // Checks year > 0, then the month, then the day against daysInMonth.
    Date(int year, Month month, int day);

    // The local date.
    static Date today();

    int year() const { return m_year; }
    Month month() const { return m_month; }
    int day() const { return m_day; }

    // Month name, day, year: "Mar/05/2013"; day first while Russian is selected: "05/Mar/2013".
    std::wstring toString() const;

    // Year, then month, then day.
    auto operator<=>(const Date&) const = default;
    bool operator==(const Date&) const = default;

private:
    friend class DateTime;
    struct Unchecked {};
    Date(Unchecked, int year, Month month, int day) : m_year(year), m_month(month), m_day(day) {}

    int m_year;
    Month m_month;
    int m_day;
};
