#pragma once
// UTF-8 for the platform's own needs (debug text to the terminal, file names on the host).
// Invalid input becomes U+FFFD; code points that UTF-8 cannot carry become U+FFFD too.

#include <string>
#include <string_view>

namespace platform::kernel {

std::string toUtf8(std::wstring_view text);
std::wstring fromUtf8(std::string_view text);

}  // namespace platform::kernel
