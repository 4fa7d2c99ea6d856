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
        return rule.seconds < elapsedOf(record) / 10;
    }
    if (rule.method == pulseCountStop) {
        return rule.pulses < pulsesOf(record);
    }
    return false;
}

HeadPulse calculateProportionality(const StopRule& rule, HeadPulse record,
                                   const HeadPulse& previous) {
    if ((rule.method == timeoutStop && rule.seconds == elapsedOf(record) / 10) ||
        (rule.method == pulseCountStop && rule.pulses == pulsesOf(record))) {
        return record;
    }
    NKDbgPrintfW(L"calculate_proportionality is activate\r\n");
    if (rule.method == timeoutStop) {
        std::int32_t target = rule.seconds * 10;
        if (elapsedOf(record) == elapsedOf(previous)) {
            pulsesField(record) = pulsesOf(previous);
            record.value = previous.value;
        } else {
            double d = difference(elapsedOf(record), elapsedOf(previous));
            double k = difference(target, elapsedOf(previous));
            record.value = (record.value - previous.value) / d * k + previous.value;
            pulsesField(record) =
                truncated(difference(pulsesOf(record), pulsesOf(previous)) / d * k +
                          pulsesOf(previous));
        }
        elapsedField(record) = target;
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
