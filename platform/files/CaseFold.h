#pragma once
// Case-insensitive comparison of names as the original platform makes it for paths, profile
// sections and keys: independent of the process locale, covering ASCII and Latin-1 letters.

#include <string>
#include <string_view>

namespace platform::files {

wchar_t foldCase(wchar_t c);
std::wstring foldCase(std::wstring_view text);
bool equalsIgnoringCase(std::wstring_view a, std::wstring_view b);

}  // namespace platform::files
