#pragma once
// The progress record of a log, published by the writer thread under its status lock and read as
// a copy by the main thread.

#include <cstdint>
#include <string>

#include "meter/statistics/StatisticsSnapshot.h"

struct LogStatus {
    // Set once the stop condition was reached, the disk filled, or a write failed.
    bool finished = false;
    std::int32_t percentDone = 0;
    // Seconds left of a log that stops after a duration.
    std::int32_t remaining = 0;
    // Microseconds since the first logged reading; 0 before it.
    std::uint64_t elapsed = 0;
    std::wstring filePath;
    // Of the values written to the file.
    StatisticsSnapshot statistics;
    // 1 after a failed file operation.
    std::int32_t error = 0;
    // The failed operation found the log's disk gone (a card pulled out of its slot), not full.
    bool diskGone = false;
};

// The writer's state beside its status: 0 idle, 1 logging.
struct LogStatusWithState {
    LogStatus status;
    std::int32_t state = 0;
};
