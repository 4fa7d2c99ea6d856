#pragma once
// The names under which the plugged devices' functions open (their paths without the
// four-character prefix, "PhysicalDriveN" and "X:"), found without regard to case. Every open of
// a device looks its name up here under a lock that opens share, so transfers on different ports
// neither wait for each other nor for the world's tree, and an open costs the same however many
// devices are plugged. The world changes the index as devices arrive, load their drivers and
// leave, with its own mutex held.

#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sim::usb {

struct PluggedDevice;

// Which function of a device a file reaches.
enum class Function { usbDevice, bulk, pipeOut, pipeIn, hid, recovery, disk, volume };

struct PathTarget {
    std::shared_ptr<PluggedDevice> device;
    Function function = Function::usbDevice;
    // Which volume of the device, for Function::volume.
    int volume = -1;
};

class PathIndex {
public:
    // Adds a name of the device's; the device notes it, so that `removeAll` can take it away.
    void add(std::vector<std::wstring>& noted, std::wstring_view name, PathTarget target);
    // Takes every name noted for a device away.
    void removeAll(std::vector<std::wstring>& noted);
    // The target of a name already in lower case.
    std::optional<PathTarget> find(const std::wstring& lowerName) const;

private:
    mutable std::shared_mutex m_mutex;
    std::unordered_map<std::wstring, PathTarget> m_targets;
};

}  // namespace sim::usb
