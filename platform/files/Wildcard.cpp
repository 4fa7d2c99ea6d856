#include "platform/files/Wildcard.h"

#include <cstddef>

#include "platform/files/CaseFold.h"

namespace platform::files {

bool matchesWildcard(std::wstring_view pattern, std::wstring_view name) {
    if (pattern == L"*.*") {
        pattern = L"*";
    }
    // Greedy match with one back-track point: the last "*" seen.
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starP = std::wstring_view::npos;
    std::size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == L'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == L'?' || foldCase(pattern[p]) == foldCase(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::wstring_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') {
        ++p;
    }
    return p == pattern.size();
}

}  // namespace platform::files
