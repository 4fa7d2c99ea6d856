#pragma once
// The identity of the attached head as its HI reply gives it.

#include <cstdint>
#include <string>

struct HeadInfo {
    std::string typeCode;
    // The sensor-type number of the code: "XX" 1 (no sensor), "TH" 2, "SI" 5, "PY" 9, "NJ" 10,
    // anything else 0.
    std::int32_t type = 1;
    // At most 12 characters, trailing blanks removed.
    std::string name;
    std::string serialNumber;
    std::uint32_t capabilities = 0;
    // Bit 1 of the capabilities.
    bool energyCapable = false;
};
