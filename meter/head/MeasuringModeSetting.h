#pragma once
// The head's measuring mode: the mode numbers it offers (DeviceCommand::MeasuringMode values, in
// the head's order) and the index of the one in force. Selecting sends MM; the change shows after
// the head has confirmed it and the settings were published again. The objects belong to the
// measurement manager and are never deleted through this interface.

#include <cstdint>
#include <vector>

class MeasuringModeSetting {
public:
    // Nothing is sent for an index beyond the list.
    virtual void selectIndex(std::int32_t index) = 0;
    // Nothing is sent for a mode the head did not list.
    virtual void selectMode(std::int32_t mode) = 0;

    const std::vector<std::int32_t>& modes() const { return m_modes; }
    std::int32_t currentIndex() const { return m_currentIndex; }

protected:
    ~MeasuringModeSetting() = default;

    std::vector<std::int32_t> m_modes;
    std::int32_t m_currentIndex = 0;
};
