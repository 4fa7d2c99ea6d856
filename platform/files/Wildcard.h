#pragma once
// File-name patterns of the folder search: "*" any run of characters, "?" one character, letters
// ignoring case; "*.*" matches every name, with or without a dot.

#include <string_view>

namespace platform::files {

bool matchesWildcard(std::wstring_view pattern, std::wstring_view name);

}  // namespace platform::files
