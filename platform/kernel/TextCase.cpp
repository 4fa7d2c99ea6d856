/*
 * Compares two strings character by character, calling towupper, which follows the current C
 * locale, only where the two characters differ.
 */
#include "platform/kernel/TextCase.h"

#include <cwctype>

namespace platform::kernel {

bool equalIgnoringCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && std::towupper(static_cast<wint_t>(a[i])) != std::towupper(static_cast<wint_t>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace platform::kernel
