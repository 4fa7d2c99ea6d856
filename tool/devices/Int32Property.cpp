/*
 * Turns the value into text, by name if names exist, otherwise through a printf-style format.
 */
#include "tool/devices/Int32Property.h"

#include "platform/kernel/Format.h"

namespace property {

std::wstring Int32Property::ToString(const std::wstring& format) const {
    if (!m_valueNames.empty()) {
        auto it = m_valueNames.find(Get());
        return it == m_valueNames.end() ? std::wstring(L"Not found.") : it->second;
    }
    // With the default format, -1 prints as 0xFFFFFFFF.
    return platform::kernel::formatW(format.empty() ? L"0x%08X" : format.c_str(), Get());
}

}  // namespace property
