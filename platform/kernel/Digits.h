#pragma once
// The digits of a number appended to a wide text, in base 10 or 16 (lower case). Names made for
// every view or window (the script's property names, element paths, window classes) use it:
// std::to_wstring and the format objects go through the wide printf for each.

#include <charconv>
#include <cstdint>
#include <string>

namespace platform::kernel {

inline void appendDigits(std::wstring& text, std::uint64_t value, int base = 10) {
    char digits[64];
    const char* end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
    text.append(static_cast<const char*>(digits), end);
}

}  // namespace platform::kernel
