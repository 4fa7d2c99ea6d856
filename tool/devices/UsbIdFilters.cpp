/*
 * Holds a list of distinct filter texts behind one mutex, which each method keeps for its whole
 * body, so the duplicate check and insertion in Add are one step and Copy returns a consistent
 * snapshot.
 */
#include "tool/devices/UsbIdFilters.h"

#include <algorithm>

std::size_t UsbIdFilters::Add(std::wstring filter) {
    std::lock_guard lock(m_mutex);
    if (std::find(m_filters.begin(), m_filters.end(), filter) == m_filters.end()) {
        m_filters.push_back(std::move(filter));
    }
    return m_filters.size();
}

std::size_t UsbIdFilters::Clear() {
    std::lock_guard lock(m_mutex);
    const std::size_t count = m_filters.size();
    m_filters.clear();
    return count;
}

std::vector<std::wstring> UsbIdFilters::Copy() const {
    std::lock_guard lock(m_mutex);
    return m_filters;
}

bool UsbIdFilters::Empty() const {
    std::lock_guard lock(m_mutex);
    return m_filters.empty();
}
