/*
 * Folds one character to one character, so a folded text keeps its length and two texts can be
 * compared place by place.
 */
#include "platform/files/CaseFold.h"

namespace platform::files {

wchar_t foldCase(wchar_t c) {
    if (c >= L'a' && c <= L'z') {
        return static_cast<wchar_t>(c - 0x20);
    }
    // Latin-1 small letters à..þ (except the division sign) have their capitals 0x20 below.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
        return static_cast<wchar_t>(c - 0x20);
    }
    // 0xFF stays as it is, since its capital lies outside Latin-1.
    return c;
}

std::wstring foldCase(std::wstring_view text) {
    std::wstring folded(text);
    for (auto& c : folded) {
        c = foldCase(c);
    }
    return folded;
}

bool equalsIgnoringCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The length check above keeps b[i] in range.
        if (foldCase(a[i]) != foldCase(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace platform::files
