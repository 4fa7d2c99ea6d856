#pragma once
// A time of day. Constructing one out of range stops the program (fatal check).

#include <compare>
#include <string>

class DateTime;

class Time {
public:
    // Checks the hour, then the minute, then the second.
    Time(int hour, int minute, int second);

    int hour() const { return m_hour; }
    int minute() const { return m_minute; }
    int second() const { return m_second; }

    // "14:07" (no seconds).
    std::wstring toString() const;

    // Hour, then minute, then second.
    auto operator<=>(const Time&) const = default;
    bool operator==(const Time&) const = default;

private:
    friend class DateTime;
    struct Unchecked {};
    Time(Unchecked, int hour, int minute, int second)
        : m_hour(hour), m_minute(minute), m_second(second) {}

    int m_hour;
    int m_minute;
    int m_second;
};
