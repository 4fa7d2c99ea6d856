#pragma once
// The world's device nodes as the configuration manager lists them, kept while the tree stays as
// it is, and found by device instance without a walk of the tree. At every arrival the tool asks
// for the ids and parents of many nodes, one at a time: each answer then costs the same however
// many devices are plugged. The world uses it with its own mutex held, and says when the tree
// changed.

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <vector>

#include "platform/desktop/DeviceBackend.h"

namespace sim::usb {

class NodeCache {
public:
    using Build = std::function<std::vector<platform::desktop::DeviceNodeInfo>()>;

    // The tree changed: the next refresh builds the list again.
    void invalidate() { m_current = false; }
    // Builds the list with `build` when the tree changed since it was built.
    void refresh(const Build& build);

    // Parents before their children, as `build` gave them.
    const std::vector<platform::desktop::DeviceNodeInfo>& all() const { return m_nodes; }
    // Null when no node has that device instance.
    const platform::desktop::DeviceNodeInfo* find(DWORD devInst) const;

private:
    bool m_current = false;
    std::vector<platform::desktop::DeviceNodeInfo> m_nodes;
    std::unordered_map<DWORD, std::size_t> m_byInstance;
};

}  // namespace sim::usb
