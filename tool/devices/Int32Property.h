#pragma once
// A property holding a signed 32-bit value, printed with a format or by name.

#include <cstdint>
#include <map>

#include "tool/devices/Property.h"

namespace property {

class Int32Property : public Property {
public:
    explicit Int32Property(std::int32_t value = 0) : m_value(value) {}

    // With value names: the current value's name, or "Not found.", whatever the format. Without:
    // the value formatted with `format` (one integer conversion), "0x%08X" when it is empty.
    std::wstring ToString(const std::wstring& format) const override;
    virtual std::int32_t Get() const { return m_value; }
    virtual void Set(std::int32_t value) { m_value = value; }

    // Filled by the owner when the values have names (a port's connection status).
    std::map<std::int32_t, std::wstring> m_valueNames;

private:
    std::int32_t m_value;
};

}  // namespace property
