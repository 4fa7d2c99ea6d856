#pragma once
// Text helpers of the device layer: paths, keys, enumerators and class names compare without
// regard to case.

#include <cwctype>
#include <string>

#include "platform/kernel/TextCase.h"

namespace devicetext {

inline std::wstring upper(std::wstring text) {
    for (auto& c : text) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return text;
}

inline bool equalNoCase(const std::wstring& a, const std::wstring& b) {
    return platform::kernel::equalIgnoringCase(a, b);
}

}  // namespace devicetext
