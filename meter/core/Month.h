#pragma once
// Months of the calendar types and their names (from the string table, so they follow the
// selected language).

#include <string>

enum Month : int {
    january = 0,
    february,
    march,
    april,
    may,
    june,
    july,
    august,
    september,
    october,
    november,
    december
};

// 1 to 12 to the month and back.
Month monthFromNumber(int number);
int monthNumber(Month month);
// February has 29 days in a year divisible by 4 and either not by 100 or by 400. 0 for a value
// that is no month.
int daysInMonth(int year, Month month);
// Empty for a value that is no month (an unchecked DateTime may hold one).
std::wstring monthName(Month month);
