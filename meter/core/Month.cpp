/*
 * Converts between month numbers and the zero-based Month, and looks up lengths and names by using
 * the month as an array index.
 */
#include "meter/core/Month.h"

#include "meter/core/StringManager.h"

Month monthFromNumber(int number) {
    // Nothing is checked: 13 becomes 12, which isMonth() rejects later.
    return static_cast<Month>(number - 1);
}

int monthNumber(Month month) {
    return month + 1;
}

namespace {
bool isMonth(Month month) {
    return month >= january && month <= december;
}
}  // namespace

int daysInMonth(int year, Month month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (!isMonth(month)) {
        return 0;
    }
    // So 1900 has no leap day, but 2000 and 2012 do.
    bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return month == february && leap ? 29 : days[month];
}

std::wstring monthName(Month month) {
    // The abbreviations "Jan" to "Dec" in English.
    static constexpr UINT ids[] = {10043, 10036, 10056, 10003, 10058, 10046,
                                   10045, 10004, 10090, 10065, 10064, 10023};
    if (!isMonth(month)) {
        return {};
    }
    return StringManager::loadString(ids[month]);
}
