/*
 * Keeps settings as text in one map guarded by a mutex, so a number written with writeInt can be
 * read back through either getter. Both getters and writeString go through keyOf, so spellings
 * that differ only in case reach the same entry.
 */
#include "platform/desktop/MemoryAppSettings.h"

#include <cwchar>

#include "platform/files/CaseFold.h"

namespace platform::desktop {

MemoryAppSettings::Key MemoryAppSettings::keyOf(const std::wstring& section,
                                                const std::wstring& entry) {
    // Section and entry names ignore case, as they do in the program's settings file.
    return {platform::files::foldCase(section), platform::files::foldCase(entry)};
}

UINT MemoryAppSettings::getInt(const std::wstring& section, const std::wstring& entry,
                               int defaultValue) {
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(keyOf(section, entry));
    if (it == m_values.end()) {
        return static_cast<UINT>(defaultValue);
    }
    // The default is only for a missing entry: stored text is read up to the first character that
    // is no decimal digit, so "12abc" gives 12 and "abc" gives 0. A stored "-1" comes back as the
    // largest UINT.
    return static_cast<UINT>(std::wcstol(it->second.c_str(), nullptr, 10));
}

std::wstring MemoryAppSettings::getString(const std::wstring& section, const std::wstring& entry,
                                          const std::wstring& defaultValue) {
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(keyOf(section, entry));
    return it == m_values.end() ? defaultValue : it->second;
}

bool MemoryAppSettings::writeInt(const std::wstring& section, const std::wstring& entry,
                                 int value) {
    // Takes no lock itself: writeString locks m_mutex, which the same thread must not lock twice.
    return writeString(section, entry, std::to_wstring(value));
}

bool MemoryAppSettings::writeString(const std::wstring& section, const std::wstring& entry,
                                    const std::wstring& value) {
    std::lock_guard lock(m_mutex);
    m_values[keyOf(section, entry)] = value;
    return true;
}

}  // namespace platform::desktop
