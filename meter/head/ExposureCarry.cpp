/*
 * Keeps the figures of an exposure running on when the head restarts and counts from zero again.
 * Each record passes through carry(), which adds the base and remembers the total; headRestarted()
 * makes that total the new base. Starting a measurement in a mode that does not accumulate clears
 * both.
 */
#include "meter/head/ExposureCarry.h"

#include <algorithm>
#include <limits>

namespace {

std::int32_t saturatedSum(std::int32_t a, std::int32_t b) {
    using Limits = std::numeric_limits<std::int32_t>;
    // Added in 64 bits, since overflow of a 32-bit signed sum is undefined; the result stops at
    // the limits.
    const std::int64_t sum = std::int64_t{a} + std::int64_t{b};
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(sum, Limits::min(), Limits::max()));
}

}  // namespace

void ExposureCarry::cleared() {
    m_base = HeadPulse{};
    m_last.reset();
    m_running = false;
}

void ExposureCarry::measurementStarted(std::int32_t mode) {
    if (!accumulates(mode)) {
        cleared();
    }
}

void ExposureCarry::headRestarted() {
    if (!m_last) {
        return;
    }
    // The last total already contains the old base, so it replaces the base. With a last
    // trailingInteger of 7 the base becomes 8, and a new record of 1 reads 9.
    m_base = *m_last;
    m_base.trailingInteger = saturatedSum(m_base.trailingInteger, 1);
}

// A status word ("OVER", "WAITING") carries no figures of the run.
HeadPulse ExposureCarry::carry(HeadPulse record) {
    if (record.status != 0) {
        return record;
    }
    record.value += m_base.value;
    record.middleInteger = saturatedSum(record.middleInteger, m_base.middleInteger);
    record.trailingInteger = saturatedSum(record.trailingInteger, m_base.trailingInteger);
    m_last = record;
    return record;
}
