#pragma once

#include <string>

// A number as the display shows it: the value text ("1.234") and the unit text with its SI prefix
// ("mW").
struct FormattedNumber {
    std::wstring value;
    std::wstring unit;

    bool operator==(const FormattedNumber&) const = default;
};
