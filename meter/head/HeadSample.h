#pragma once
// One streamed power or beam-position reading.

#include <cstdint>

#include "meter/head/HeadReading.h"

struct HeadSample : HeadReading {
    // The F key: bit 15 set means X and Y are not valid, bit 31 that the size is not valid.
    std::uint32_t flags = 0;
    // The line had an F key, so the position fields mean something.
    bool hasPosition = false;
    double x = 0.0;
    double y = 0.0;
    double size = 0.0;
};

static_assert(sizeof(HeadSample) == 72);
