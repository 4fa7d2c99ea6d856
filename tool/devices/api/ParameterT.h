#pragma once
// A parameter of one value type. It prints its value as hexadecimal of the type's full width
// ("0x%02X" for a byte, sixteen digits for 64 bits), or by name when it has value names; it reads
// numbers as the "%i" conversion does (sign, "0x" hexadecimal, leading-zero octal, decimal),
// truncated to the type's width, or names compared exactly.

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/kernel/Format.h"
#include "tool/devices/api/Parameter.h"
#include "tool/devices/api/ParameterNumber.h"

namespace property {

template <class T>
class ParameterT : public Parameter {
public:
    explicit ParameterT(T value = T(), T defaultValue = T(), std::wstring description = {})
        : Parameter(std::move(description)), m_value(value), m_default(defaultValue) {}

    std::wstring ToString() const override {
        if (!m_valueNames.empty()) {
            auto it = m_valueNames.find(m_value);
            return it == m_valueNames.end() ? std::wstring(L"Not found.") : it->second;
        }
        if constexpr (digits == 16) {
            return platform::kernel::formatW(L"0x%016llX", static_cast<unsigned long long>(bits()));
        } else {
            // The format is built from the digit count: "0x%02X", "0x%04X", "0x%08X".
            std::wstring format = platform::kernel::formatW(L"0x%%0%dX", digits);
            return platform::kernel::formatW(format.c_str(), static_cast<unsigned int>(bits()));
        }
    }

    int Parse(const std::wstring& text) override {
        if (m_valueNames.empty()) {
            if (auto number = parseIntegerLikeScanf(text)) {
                m_value = fromBits(*number);
            }
            return 0;
        }
        for (const auto& [value, name] : m_valueNames) {
            if (name == text) {
                m_value = value;
                return 1;
            }
        }
        return 0;
    }

    std::vector<std::wstring> GetValueNames() const override {
        std::vector<std::wstring> names;
        for (const auto& entry : m_valueNames) {
            names.push_back(entry.second);
        }
        return names;
    }

    T m_value;
    T m_default;
    std::map<T, std::wstring> m_valueNames;

private:
    static constexpr int digits = static_cast<int>(sizeof(T) * 2);
    using Bits = std::conditional_t<sizeof(T) == 8, std::uint64_t,
                 std::conditional_t<sizeof(T) == 4, std::uint32_t,
                 std::conditional_t<sizeof(T) == 2, std::uint16_t, std::uint8_t>>>;

    // The value's bits (negative numbers print as their two's complement).
    Bits bits() const {
        if constexpr (std::is_enum_v<T>) {
            return static_cast<Bits>(static_cast<std::underlying_type_t<T>>(m_value));
        } else {
            return static_cast<Bits>(m_value);
        }
    }

    static T fromBits(std::uint64_t number) {
        Bits truncated = static_cast<Bits>(number);
        if constexpr (std::is_same_v<T, bool>) {
            return truncated != 0;
        } else if constexpr (std::is_enum_v<T>) {
            return static_cast<T>(static_cast<std::underlying_type_t<T>>(truncated));
        } else {
            return static_cast<T>(truncated);
        }
    }
};

}  // namespace property
