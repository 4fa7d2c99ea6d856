#pragma once
// Reading a number the way the "%i" conversion of formatted input does: blanks skipped, an
// optional sign, then "0x"/"0X" hexadecimal, a leading 0 for octal, else decimal; reading stops at
// the first character that does not fit. The result keeps the low 64 bits.

#include <cstdint>
#include <optional>
#include <string_view>

namespace property {

// Null when the text does not start with a number.
std::optional<std::uint64_t> parseIntegerLikeScanf(std::wstring_view text);

}  // namespace property
