/*
 * Decides whether one name fits one search pattern, in a single loop over the name that remembers
 * the last star to fall back to and copies neither text.
 */
#include "platform/files/Wildcard.h"

#include <cstddef>

#include "platform/files/CaseFold.h"

namespace platform::files {

bool matchesWildcard(std::wstring_view pattern, std::wstring_view name) {
    if (pattern == L"*.*") {
        pattern = L"*";
    }
    // A final dot stands for "no extension": "*." finds the names without a dot.
    if (pattern.size() > 1 && pattern.back() == L'.' && pattern[pattern.size() - 2] == L'*') {
        return name.find(L'.') == std::wstring_view::npos &&
               matchesWildcard(pattern.substr(0, pattern.size() - 1), name);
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
            // The star takes one more character and the rest is tried anew: for "*b" on "abb" it
            // first takes "a", runs out of pattern, then grows to "ab".
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over match nothing, so "*" fits an empty name.
    while (p < pattern.size() && pattern[p] == L'*') {
        ++p;
    }
    return p == pattern.size();
}

}  // namespace platform::files
