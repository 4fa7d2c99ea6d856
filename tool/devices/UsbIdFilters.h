#pragma once
// A device class's USB id filters: texts that the instance id or path of a device the class takes
// must contain. The device manager's thread reads them as it takes devices up while an update
// operation adds its devices' ids from the window thread, so every reader works on a copy.

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

class UsbIdFilters {
public:
    // The count after adding. A filter already held is not added again: the operations add
    // their devices' ids each time they are built, and a copy matches nothing the first did not.
    std::size_t Add(std::wstring filter);
    // The count before clearing.
    std::size_t Clear();
    std::vector<std::wstring> Copy() const;
    bool Empty() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::wstring> m_filters;
};
