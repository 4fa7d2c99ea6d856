#pragma once
// Decimal digits appended to a wide text. The script's generated property names and element paths
// are made on every view; std::to_wstring goes through the wide printf for each.

#include <charconv>
#include <cstddef>
#include <string>

namespace Ui {

inline void appendDecimal(std::wstring& text, std::size_t value) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(static_cast<const char*>(digits), end);
}

}  // namespace Ui
