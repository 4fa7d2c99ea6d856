#pragma once

#include <cstdint>

#include "meter/core/TimerInterface.h"

// One scheduled timer.
struct TimerEntry {
    std::uint64_t id;
    // Time on the service's clock at which it falls due; -1 while its callback runs.
    std::int64_t due;
    TimerInterface::Callback callback;
    // 0 for a one-shot timer, else the interval.
    std::uint32_t period;
};
