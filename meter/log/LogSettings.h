#pragma once
// The logging settings and the writer's working state for one log. The first seven fields are
// the persistent settings (parameters 28 to 34); the rest is the sampling rule's state, which
// every new record starts afresh. Copied by value between Brain, the writer and its thread.

#include <cstdint>

#include "meter/statistics/GroupMean.h"

struct LogSettings {
    // 0 manual (until stopped), 1 after durationSeconds, 2 after pointCount x groupSize readings.
    std::int32_t stopMode = 1;
    // 1 every reading, 2 one group per groupSize readings, 3 one group per intervalSeconds.
    std::int32_t sampling = 1;
    // 1 the first reading of each group, 2 the average of each group.
    std::int32_t groupMode = 1;
    std::int32_t groupSize = 0;
    std::int32_t pointCount = 0;
    std::int32_t durationSeconds = 0;
    std::int32_t intervalSeconds = 0;
    bool spare = false;

    // Working state of the sampling rule.
    bool firstSamplePending = true;
    std::int32_t samplesSeen = 0;
    // The open group's valid readings: their values after the functions and as they came.
    GroupMean valueMean;
    GroupMean channelMean;
    std::int32_t percentDone = 0;
    std::int64_t nextMarkMs = 0;
};
