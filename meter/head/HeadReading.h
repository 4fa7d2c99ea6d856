#pragma once
// The five fields every streamed reading begins with. The statistics, the screens and the log
// writer treat samples and pulses alike through them.

#include <cstdint>
#include <limits>

struct HeadReading {
    // Microseconds on the meter's clock (the extended head stamp); 0 when the line had none.
    std::int64_t time = 0;
    // Filled by the statistics.
    double channelValue = 0.0;
    // The reading; 0 when a status word replaced it.
    double value = 0.0;
    // 0 for a normal reading, else the code of the status word (2 "Over" ... 11 "ENERGY OVER").
    std::int32_t status = 0;
    // Quiet NaN when the line gave no frequency.
    double frequency = std::numeric_limits<double>::quiet_NaN();
};
