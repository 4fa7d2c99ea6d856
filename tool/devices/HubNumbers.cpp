/*
 * Numbers hubs by their place in a list that only grows, so a number is never reassigned.
 */
#include "tool/devices/HubNumbers.h"

#include <algorithm>

#include "tool/devices/DeviceText.h"

int HubNumbers::NumberFor(const std::wstring& hubPath) {
    // Held across search and append, or two threads could add the same path twice.
    std::lock_guard lock(m_mutex);
    const auto known = std::find_if(m_paths.begin(), m_paths.end(), [&](const std::wstring& path) {
        return devicetext::equalNoCase(path, hubPath);
    });
    if (known == m_paths.end()) {
        m_paths.push_back(hubPath);
        return static_cast<int>(m_paths.size());
    }
    return static_cast<int>(known - m_paths.begin()) + 1;
}
