/*
 * Builds checked dates, reads today's from the local clock and writes a date as text in the order
 * the selected language uses.
 */
#include "meter/core/Date.h"

#include "meter/core/FatalCheck.h"
#include "meter/core/StringManager.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/Time.h"

Date::Date(int year, Month month, int day) : m_year(year), m_month(month), m_day(day) {
    checkCondition(m_year > 0, "m_year > 0", ".\\TimeUtil", 24);
    // Must precede the day check, which passes the month to daysInMonth. February 29 of 2013
    // passes here and fails there.
    checkCondition(m_month >= january && m_month <= december,
                   "m_month >= january && m_month <= december", ".\\TimeUtil", 25);
    checkCondition(m_day >= 1 && m_day <= daysInMonth(m_year, m_month),
                   "m_day >= 1 && m_day <= daysInMonth(m_year, m_month)", ".\\TimeUtil", 26);
}

Date Date::today() {
    // One clock reading supplies all three fields, so they belong to the same day even around
    // midnight.
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return Date(now.wYear, monthFromNumber(now.wMonth), now.wDay);
}

std::wstring Date::toString() const {
    std::wstring name = monthName(m_month);
    // Asked on each call, so the same date reads differently after a language change.
    if (StringManager::isRussianSelected()) {
        return platform::kernel::formatW(L"%02d/%s/%04d", m_day, name.c_str(), m_year);
    }
    return platform::kernel::formatW(L"%s/%02d/%04d", name.c_str(), m_day, m_year);
}
