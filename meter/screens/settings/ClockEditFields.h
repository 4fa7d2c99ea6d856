#pragma once
// The fields of the instrument settings' date and time editor: the month (January 0), the day,
// the year, the hour and the minute, each a double the display writes the user's edits into. A
// field holds what the clock gave it until the user changes it: a field the user left follows the
// clock, one the user changed keeps the user's value, so that Enter sets only what the user
// entered. Main thread only, inside the instrument settings state.

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "meter/core/DateTime.h"

class ClockEditFields {
public:
    enum Field { month, day, year, hour, minute };
    static constexpr std::size_t count = 5;

    // Every field := the clock; the user's edits are gone.
    void load(const DateTime& now);
    // The fields the user left := the clock; returns those whose value moved.
    std::vector<Field> follow(const DateTime& now);
    // The user changed a field from what the clock gave it.
    bool isEdited() const;
    // The user changed the hour or the minute: else what Enter sets is a date alone.
    bool isTimeEdited() const { return isEdited(hour) || isEdited(minute); }
    // What Enter sets: the clock, with the fields the user changed in place of its own (a field the
    // user left keeps the clock's value, also a year the editor shows as the nearest settable
    // one), from the full minute when the user entered the hour or the minute. None when the user
    // changed nothing (the clock stays as it is, seconds and all) or the fields make no time the
    // clock takes.
    std::optional<DateTime> entered(const DateTime& now);

    // The days of the month the editor shows, in the year Enter would set.
    int daysInShownMonth(const DateTime& now) const;
    // A day beyond the length of the month shown (the day stepped past it, or the month or year
    // changed under it) takes the month's last day in its place, so that the editor never shows
    // a date Enter could not set. Returns whether the day moved.
    bool holdDayInMonth(const DateTime& now);

    double& operator[](Field field) { return m_shown[field]; }
    double operator[](Field field) const { return m_shown[field]; }

private:
    using Values = std::array<double, count>;

    // The clock's own fields, and as the editor shows them.
    static Values clockFields(const DateTime& now);
    static Values fieldsOf(const DateTime& now);
    // Whether the fields make a time the clock takes: every field in its range, the day within
    // its month, the year one the editor offers unless it is the clock's own (`clockYear`).
    static bool isSettable(double year, double month, double day, double hour, double minute,
                           bool clockYear);
    bool isEdited(Field field) const { return m_shown[field] != m_clock[field]; }

    // What the display shows and the user edits.
    Values m_shown{0, 1, 2000, 0, 0};
    // What the clock gave each field last it was the clock's: a field whose shown value differs is
    // the user's.
    Values m_clock{0, 1, 2000, 0, 0};
};
