#include "meter/screens/measurement/ExposureStop.h"

#include <algorithm>

#include "platform/kernel/Debug.h"

namespace Exposure {

namespace {

std::int32_t& elapsedField(HeadPulse& record) {
    return record.trailingInteger;
}
std::int32_t& pulsesField(HeadPulse& record) {
    return record.middleInteger;
}

// Truncated toward zero; the head's figures are outside input, so a result beyond the field's
// range is held at its end rather than left undefined.
std::int32_t truncated(double value) {
    return static_cast<std::int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
}

double difference(std::int32_t a, std::int32_t b) {
    return static_cast<double>(a) - static_cast<double>(b);
}

}  // namespace

bool reachesLimit(const StopRule& rule, const HeadPulse& record) {
    if (rule.method == timeoutStop) {
        return rule.seconds <= elapsedOf(record) / 10;
    }
    if (rule.method == pulseCountStop) {
        return rule.pulses <= pulsesOf(record);
    }
    return false;
}

bool passesLimit(const StopRule& rule, const HeadPulse& record) {
    if (rule.method == timeoutStop) {
        return reachesLimit(rule, record);
    }
    if (rule.method == pulseCountStop) {
        return rule.pulses < pulsesOf(record);
    }
    return false;
}

HeadPulse calculateProportionality(const StopRule& rule, HeadPulse record,
                                   const HeadPulse& previous) {
    if (rule.method == pulseCountStop && rule.pulses == pulsesOf(record)) {
        return record;
    }
    NKDbgPrintfW(L"calculate_proportionality is activate\r\n");
    if (rule.method == timeoutStop) {
        // The head stamps a record with the whole tenths of its run time: one at the limit's tenth
        // came at the limit or up to a tenth after it, with pulses the run does not hold.
        pulsesField(record) = pulsesOf(previous);
        record.value = previous.value;
        elapsedField(record) = rule.seconds * 10;
    } else if (rule.method == pulseCountStop) {
        if (pulsesOf(record) == pulsesOf(previous)) {
            record.value = previous.value;
            elapsedField(record) = elapsedOf(previous);
        } else {
            double d = difference(pulsesOf(record), pulsesOf(previous));
            double k = difference(rule.pulses, pulsesOf(previous));
            record.value = (record.value - previous.value) / d * k + previous.value;
            elapsedField(record) =
                truncated(difference(elapsedOf(record), elapsedOf(previous)) / d * k +
                          elapsedOf(previous));
        }
        pulsesField(record) = rule.pulses;
    }
    return record;
}

}  // namespace Exposure
