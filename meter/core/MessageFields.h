#pragma once
// Field sets that several message families share; a family names them with using-declarations
// beside its own, and DispatchedMessage adds them to a message class.

#include <cstdint>
#include <string>
#include <vector>

#include "meter/core/Date.h"
#include "meter/core/Time.h"

namespace MessageFields {

struct NoFields {};
struct Flag {
    bool on = false;
};
struct Text {
    std::string text;
};
struct SignedValue {
    std::int32_t value = 0;
};
struct UnsignedValue {
    std::uint32_t value = 0;
};
struct DateField {
    Date date{2000, january, 1};
};
struct TimeField {
    Time time{0, 0, 0};
};
// 16-bit words from a word address on.
struct Words {
    std::uint16_t address = 0;
    std::vector<std::uint16_t> words;
};

}  // namespace MessageFields
