/*
 * Keeps two copies of the date and time fields, the shown values and those the clock last gave,
 * and treats a field as edited when the two differ. load() makes them equal, follow() moves both
 * for unedited fields, and entered() merges the edits into the present clock and checks the
 * result.
 */
#include "meter/screens/settings/ClockEditFields.h"

#include <algorithm>
#include <cmath>

#include "meter/core/SettableYears.h"

namespace {

bool inRange(double value, double low, double high) {
    return std::isfinite(value) && value >= low && value <= high;
}

// Drops the fraction, so 15.5 becomes 15. Check the range first: converting NaN or a value too
// large for int is undefined.
int whole(double value) { return static_cast<int>(value); }

}  // namespace

// The order must match the Field enum, which indexes these values.
ClockEditFields::Values ClockEditFields::clockFields(const DateTime& now) {
    return {static_cast<double>(now.date().month()), static_cast<double>(now.date().day()),
            static_cast<double>(now.date().year()), static_cast<double>(now.time().hour()),
            static_cast<double>(now.time().minute())};
}

ClockEditFields::Values ClockEditFields::fieldsOf(const DateTime& now) {
    // The editor offers the settable years only; a clock beyond them shows the nearest one.
    Values fields = clockFields(now);
    fields[year] = std::clamp(fields[year], double{firstSettableYear}, double{lastSettableYear});
    return fields;
}

void ClockEditFields::load(const DateTime& now) {
    m_clock = fieldsOf(now);
    m_shown = m_clock;
}

// For an edited field m_clock keeps its old value. If the clock gave minute 12 and the user
// entered 30, the field stays edited when the clock reaches 30; entering 12 again hands it back to
// the clock.
std::vector<ClockEditFields::Field> ClockEditFields::follow(const DateTime& now) {
    const Values clock = fieldsOf(now);
    std::vector<Field> moved;
    for (std::size_t i = 0; i < count; ++i) {
        const auto field = static_cast<Field>(i);
        // A changed field stays the user's, also once the clock comes round to its value.
        if (isEdited(field) || m_shown[i] == clock[i]) continue;
        m_shown[i] = clock[i];
        m_clock[i] = clock[i];
        moved.push_back(field);
    }
    return moved;
}

bool ClockEditFields::isEdited() const {
    for (std::size_t i = 0; i < count; ++i) {
        if (isEdited(static_cast<Field>(i))) return true;
    }
    return false;
}

std::optional<DateTime> ClockEditFields::entered(const DateTime& now) {
    follow(now);
    if (!isEdited()) {
        return std::nullopt;
    }
    // A field the user left is set as the clock has it, not as the editor showed it: a clock
    // beyond the settable years keeps its own year when only the month was changed.
    Values set = clockFields(now);
    for (std::size_t i = 0; i < count; ++i) {
        if (isEdited(static_cast<Field>(i)))
            set[i] = m_shown[i];
    }
    // An untouched year is the clock's own and may lie outside the settable years; an entered one
    // may not.
    const bool ownYear = !isEdited(year);
    if (!isSettable(set[year], set[month], set[day], set[hour], set[minute], ownYear)) {
        return std::nullopt;
    }
    // With the clock at 10:15:42, changing only the day keeps 10:15:42, while changing the minute
    // to 20 sets 10:20:00.
    const int second = isTimeEdited() ? 0 : now.time().second();
    return DateTime(whole(set[year]), static_cast<Month>(whole(set[month])), whole(set[day]),
                    whole(set[hour]), whole(set[minute]), second);
}

int ClockEditFields::daysInShownMonth(const DateTime& now) const {
    const double shownYear = isEdited(year) ? m_shown[year] : clockFields(now)[year];
    // Without a usable year or month the longest length applies, so the day is not cut on a guess.
    if (!inRange(shownYear, 1, 9999) || !inRange(m_shown[month], 0, 11)) {
        return 31;
    }
    return daysInMonth(whole(shownYear), static_cast<Month>(whole(m_shown[month])));
}

bool ClockEditFields::holdDayInMonth(const DateTime& now) {
    const int days = daysInShownMonth(now);
    // With 31 shown and the month changed to April, the day becomes 30. A NaN day fails this
    // comparison and stays, but isSettable refuses it.
    if (!(m_shown[day] > days)) {
        return false;
    }
    m_shown[day] = days;
    return true;
}

bool ClockEditFields::isSettable(double year, double month, double day, double hour, double minute,
                                 bool clockYear) {
    const bool yearTaken =
        clockYear ? inRange(year, 1, 9999) : inRange(year, firstSettableYear, lastSettableYear);
    if (!yearTaken || !inRange(month, 0, 11) || !inRange(hour, 0, 23) || !inRange(minute, 0, 59)) {
        return false;
    }
    // Reached only with a valid year and month, which the conversions need. The day is compared
    // unrounded, so 30.5 is refused in April.
    const int days = daysInMonth(whole(year), static_cast<Month>(whole(month)));
    return inRange(day, 1, days);
}
