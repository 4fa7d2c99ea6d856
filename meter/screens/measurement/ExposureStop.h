#pragma once
// When the exposure screen ends a run by itself, and how it corrects the head's last figures back
// to the exact limit. The head reports a record per pulse update (accumulated value, elapsed time
// in tenths of a second, pulse count), so the limit usually lies between two records: the figures
// are interpolated linearly between the previous record and the one past the limit. Pure
// functions; main thread.

#include <cstdint>

#include "meter/head/HeadPulse.h"

namespace Exposure {

enum StopMethod { manualStop = 0, timeoutStop = 1, pulseCountStop = 2 };

struct StopRule {
    std::int32_t method = manualStop;
    std::int32_t seconds = 0;
    std::int32_t pulses = 0;
};

// The record's elapsed time in tenths of a second and its pulse count.
inline std::int32_t elapsedOf(const HeadPulse& record) {
    return record.trailingInteger;
}
inline std::int32_t pulsesOf(const HeadPulse& record) {
    return record.middleInteger;
}

// The record reaches the rule's limit (whole seconds, truncated toward zero, or pulses).
bool reachesLimit(const StopRule& rule, const HeadPulse& record);
// The record lies past the limit.
bool passesLimit(const StopRule& rule, const HeadPulse& record);

// The record moved back to the limit between `previous` and `record`; unchanged when it lies
// exactly on the limit. Records with the same elapsed time (timeout) or pulse count (pulse limit)
// take the previous record's figures instead of dividing by zero. Writes a debug line when it
// corrects.
HeadPulse calculateProportionality(const StopRule& rule, HeadPulse record,
                                   const HeadPulse& previous);

}  // namespace Exposure
