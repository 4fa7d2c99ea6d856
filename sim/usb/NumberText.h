#pragma once
// The numbers of world files, model keys and fault texts: decimal, or hexadecimal after "0x",
// with an optional minus sign. One reader for all of them, so a value the checks took is the value
// the models use.

#include <charconv>
#include <optional>
#include <string_view>

namespace sim::usb {

// Nothing for an empty text, blanks or anything after the digits.
inline std::optional<long long> parseNumber(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    unsigned long long magnitude = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        magnitude > 0x7FFFFFFFFFFFFFFFull) {
        return std::nullopt;
    }
    const auto value = static_cast<long long>(magnitude);
    return negative ? -value : value;
}

}  // namespace sim::usb
