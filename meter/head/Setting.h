#pragma once
// One selectable head setting as the screens see it: the option texts the head offered, the one in
// force, and the choice of another. Selecting only sends the head command: the head confirms with
// a setting-changed event, and the new index shows once the measurement manager has read and
// published the settings again. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

class Setting {
public:
    virtual ~Setting() = default;

    virtual const std::vector<std::wstring>& values() const = 0;
    // 0-based into values(); -1 when the head reported no option in force.
    virtual std::int32_t currentIndex() const = 0;
    // Sends the command that chooses option `index`. Only the mode setting checks the index: a
    // number the head does not offer is refused by the head.
    virtual void select(std::int32_t index) = 0;
};

// A setting that keeps its options and index as values; what select sends is the kind's own.
class SettingImpl : public Setting {
public:
    const std::vector<std::wstring>& values() const override { return m_values; }
    std::int32_t currentIndex() const override { return m_currentIndex; }

protected:
    std::vector<std::wstring> m_values;
    std::int32_t m_currentIndex = 0;
};
