#pragma once
// When the exposure screen ends a run by itself, and how it corrects the head's last figures back
// to the exact limit. The head reports a record per pulse update (accumulated value, elapsed time
// in tenths of a second, pulse count), so the limit usually lies between two records. A pulse
// limit interpolates the figures linearly between the previous record and the one past the limit.
// A time limit takes the previous record's figures: the record that reaches the limit's tenth of
// a second came with a pulse at the limit or after it, which the run does not hold. Pure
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
// The record lies past the limit: a record of a time limit as soon as it reaches it, one of a
// pulse limit when it counts more pulses.
bool passesLimit(const StopRule& rule, const HeadPulse& record);

// The record moved back to the limit from `previous`, the record before it: at a time limit the
// previous record's figures at the limit's time; at a pulse limit the figures interpolated at the
// limit's count, unchanged when the record lies exactly on it, and the previous figures where both
// records have one count instead of dividing by zero. Writes a debug line when it corrects.
HeadPulse calculateProportionality(const StopRule& rule, HeadPulse record,
                                   const HeadPulse& previous);

}  // namespace Exposure
