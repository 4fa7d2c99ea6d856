#pragma once
// One streamed reading of the pulse modes (10, and 4 with the extra middle number).

#include <cstdint>

#include "meter/head/HeadReading.h"

struct HeadPulse : HeadReading {
    // The last number of the line.
    std::int32_t trailingInteger = 0;
    // The number between the value and the last one; mode 4 only.
    std::int32_t middleInteger = 0;
};

static_assert(sizeof(HeadPulse) == 48);
