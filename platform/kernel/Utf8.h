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

// Text whose bytes are names (a file's on the host, a folder's in a profile file): a byte that
// begins no UTF-8 character is kept as the code point U+DC00 + byte, a lone low surrogate that no
// UTF-8 text holds, and goes back to that byte. So a name read from bytes and written again, or
// looked up on the host, is the same bytes, UTF-8 or not.
std::wstring fromUtf8Bytes(std::string_view bytes);
std::string toUtf8Bytes(std::wstring_view text);

}  // namespace platform::kernel
