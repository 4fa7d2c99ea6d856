#include "meter/screens/settings/ClockEditFields.h"

#include <algorithm>
#include <cmath>

#include "meter/core/SettableYears.h"

namespace {

bool inRange(double value, double low, double high) {
    return std::isfinite(value) && value >= low && value <= high;
}

int whole(double value) { return static_cast<int>(value); }

}  // namespace

ClockEditFields::Values ClockEditFields::fieldsOf(const DateTime& now) {
    // The editor offers the settable years only; a clock beyond them shows the nearest one.
    return {static_cast<double>(now.date().month()), static_cast<double>(now.date().day()),
            static_cast<double>(std::clamp(now.date().year(), firstSettableYear, lastSettableYear)),
            static_cast<double>(now.time().hour()), static_cast<double>(now.time().minute())};
}

void ClockEditFields::load(const DateTime& now) {
    m_clock = fieldsOf(now);
    m_shown = m_clock;
}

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
    if (!isEdited() || !isSettable(m_shown[year], m_shown[month], m_shown[day], m_shown[hour], m_shown[minute])) {
        return std::nullopt;
    }
    const int second = isTimeEdited() ? 0 : now.time().second();
    return DateTime(whole(m_shown[year]), static_cast<Month>(whole(m_shown[month])), whole(m_shown[day]),
                    whole(m_shown[hour]), whole(m_shown[minute]), second);
}

bool ClockEditFields::isSettable(double year, double month, double day, double hour, double minute) {
    if (!inRange(year, firstSettableYear, lastSettableYear) || !inRange(month, 0, 11) || !inRange(hour, 0, 23) ||
        !inRange(minute, 0, 59)) {
        return false;
    }
    const int days = daysInMonth(whole(year), static_cast<Month>(whole(month)));
    return inRange(day, 1, days);
}
