#pragma once
// File-name patterns of the folder search: "*" any run of characters, "?" one character, letters
// ignoring case; "*.*" matches every name, with or without a dot, and a pattern ending in "*."
// only names without one.

#include <string_view>

namespace platform::files {

bool matchesWildcard(std::wstring_view pattern, std::wstring_view name);

}  // namespace platform::files
