/*
 * Keeps the shared map and each device's list of noted names in step: add puts the lower-case key
 * in both, and removeAll erases by that list.
 */
#include "sim/usb/PathIndex.h"

#include <mutex>

#include "sim/usb/WorldState.h"

namespace sim::usb {

void PathIndex::add(std::vector<std::wstring>& noted, std::wstring_view name, PathTarget target) {
    std::wstring lower = lowerText(std::wstring(name));
    std::unique_lock lock(m_mutex);
    m_targets.insert_or_assign(lower, std::move(target));
    noted.push_back(std::move(lower));
}

void PathIndex::removeAll(std::vector<std::wstring>& noted) {
    std::unique_lock lock(m_mutex);
    for (const auto& name : noted) m_targets.erase(name);
    noted.clear();
}

std::optional<PathTarget> PathIndex::find(const std::wstring& lowerName) const {
    std::shared_lock lock(m_mutex);
    auto it = m_targets.find(lowerName);
    if (it == m_targets.end()) return std::nullopt;
    // Returned by value, so its shared_ptr keeps the device alive after the lock is gone.
    return it->second;
}

}  // namespace sim::usb
