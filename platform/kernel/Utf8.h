#pragma once
// UTF-8 for the platform's own needs (debug text to the terminal, file names on the host, the
// UTF-8 code page). Invalid input becomes U+FFFD; a surrogate pair held as two wide characters is
// joined; a lone surrogate or a value beyond U+10FFFF becomes U+FFFD.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::kernel {

std::string toUtf8(std::wstring_view text);
// Appends the UTF-8 bytes of one code point (which the caller has checked).
void appendUtf8CodePoint(std::string& out, std::uint32_t codePoint);
std::wstring fromUtf8(std::string_view text);

}  // namespace platform::kernel
