/*
 * Rebuilds the node list and its index by device instance only after an invalidation, so callers
 * refresh before they use find or hold its pointers.
 */
#include "sim/usb/NodeCache.h"

namespace sim::usb {

void NodeCache::refresh(const Build& build) {
    if (m_current) return;
    m_nodes = build();
    m_byInstance.clear();
    // The index stores positions, and emplace keeps the first of two nodes with the same instance.
    for (std::size_t i = 0; i < m_nodes.size(); ++i) m_byInstance.emplace(m_nodes[i].devInst, i);
    m_current = true;
}

const platform::desktop::DeviceNodeInfo* NodeCache::find(DWORD devInst) const {
    const auto it = m_byInstance.find(devInst);
    return it == m_byInstance.end() ? nullptr : &m_nodes[it->second];
}

}  // namespace sim::usb
