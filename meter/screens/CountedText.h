#pragma once
// A string-table text that puts a count before its noun ("Logged %s Readings", "At %d Readings"),
// in the form the count asks for in the selected language. A language's noun takes one form for
// counts like 1, another for a few (in Russian 2 to 4, 22 to 24, ...) and a third for every other
// count; each form has an id of its own, and the text's own id holds the form of every other
// count. A language whose nouns do not change with the count takes that form for every count.
// Main thread.

#include <string>

#include "platform/kernel/WinTypes.h"

struct CountedText {
    // 0 and 5 to 20 in Russian, every count but 1 in English.
    UINT other;
    // 1, 21, 31, ... (not 11, 111, ...) in Russian, 1 in English.
    UINT one;
    // 2 to 4, 22 to 24, ... (not 12 to 14, 112 to 114, ...) in Russian.
    UINT few;

    // The text of the form `count` asks for, filled with `count` as it is given. A count that is
    // not a whole number takes the form of every other count.
    std::wstring format(const std::wstring& count) const;
};
