/*
 * Turns each head reading into the value the user sees by running it through the math functions
 * that are on, and keeps a moving average and statistics beside it. newReading feeds all of these:
 * the statistics take the computed value, while the averaging buckets take the raw channel value,
 * and displayReading applies the functions to their mean. The average advances only when
 * closeInterval is called. Not-a-number marks a function as off, so apply skips it.
 */
#include "meter/statistics/CalculationFunction.h"

#include <cmath>
#include <limits>

#include "meter/core/FatalCheck.h"
#include "platform/kernel/Debug.h"

namespace {

constexpr double noValue = std::numeric_limits<double>::quiet_NaN();
constexpr double dbmFloor = -99.99;

bool isSet(double value) { return !std::isnan(value); }

// Modes 5, 11 and 12 are power modes of other heads: they offer what mode 2 offers.
int asPowerMode(int mode) { return mode == 5 || mode == 11 || mode == 12 ? 2 : mode; }

int unknownMode(const wchar_t* format, int mode) {
    NKDbgPrintfW(format, mode);
    return 0;
}

}  // namespace

CalculationFunction::CalculationFunction()
    : m_headOffset(noValue),
      m_offset(noValue),
      m_scaleFactor(noValue),
      m_normalizeReference(noValue),
      m_dbmReference(noValue),
      m_densityArea(noValue),
      m_movingAverage(noValue) {
    m_lastReading.channelValue = noValue;
    m_lastReading.value = noValue;
}

void CalculationFunction::newReading(const HeadReading& reading) {
    m_lastReading = reading;
    m_lastReading.channelValue = reading.value;
    m_lastReading.value = apply(reading.value);
    if (std::isfinite(reading.value)) {
        if (m_intervals != 0 && !m_buckets.empty()) {
            m_buckets.back().add(reading.value);
        }
    } else {
        // One non-finite reading empties the whole window, so later averages hold only readings
        // that came after it.
        resetMovingAverage();
    }
    if (m_statisticsEnabled) {
        m_statistics.add(m_lastReading.value, reading.status);
    }
}

double CalculationFunction::toDbm(double value) const {
    // A value of 1.0 gives 30 and 0.001 gives 0; the floor stands in where the logarithm has no
    // finite result.
    return value > 0.0 ? 10.0 * std::log10(value * 1000.0) : dbmFloor;
}

double CalculationFunction::apply(double value) const {
    if (isSet(m_offset)) value -= m_offset;
    if (isSet(m_headOffset)) value -= m_headOffset;
    if (isSet(m_scaleFactor)) value *= m_scaleFactor;
    if (m_dBmOn) {
        // The negated test also catches not-a-number. The floor is returned without the reference
        // taken off, and in dBm the normalize and density steps are not reached.
        if (!(value > 0.0)) return dbmFloor;
        const double dbm = toDbm(value);
        return isSet(m_dbmReference) ? dbm - m_dbmReference : dbm;
    }
    if (isSet(m_normalizeReference)) value /= m_normalizeReference;
    if (isSet(m_densityArea)) value /= m_densityArea;
    return value;
}

double CalculationFunction::applyToRangeScale(double value) const {
    if (isSet(m_offset)) value -= m_offset;
    if (isSet(m_scaleFactor)) value *= m_scaleFactor;
    if (m_dBmOn) return toDbm(value);
    if (isSet(m_normalizeReference)) value /= m_normalizeReference;
    if (isSet(m_densityArea)) value /= m_densityArea;
    return value;
}

HeadReading CalculationFunction::displayReading() const {
    if (m_intervals == 0) {
        return m_lastReading;
    }
    HeadReading reading;
    reading.time = 0;
    reading.channelValue = m_movingAverage;
    // The average is kept in channel values, so a changed offset or scale shows at once without
    // restarting it. In dBm the result is the level of the mean: 1.0 and 3.0 average to 2.0, shown
    // as about 33.01.
    reading.value = apply(m_movingAverage);
    reading.status = m_lastReading.status;
    reading.frequency = noValue;
    return reading;
}

double CalculationFunction::currentValue() const {
    return m_intervals != 0 ? m_movingAverage : m_lastReading.channelValue;
}

void CalculationFunction::zeroFromReading() {
    const double value = currentValue();
    if (!std::isfinite(value)) {
        m_headOffset = noValue;
        return;
    }
    // apply subtracts both offsets, so the user's offset is taken out here first: a reading of 5
    // with offset 2 stores 3, and 5 - 2 - 3 gives 0.
    m_headOffset = std::isfinite(m_offset) ? value - m_offset : value;
}

void CalculationFunction::setOffset(double value) {
    // Not-a-number fails both comparisons and zero falls below the lower limit, so either switches
    // the offset off; negative offsets are accepted.
    const bool valid = std::fabs(value) < 10000000.0 && value * 0.0001 + std::fabs(value) >= 1e-15;
    m_offset = valid ? value : noValue;
}

void CalculationFunction::setScaleFactor(double value) {
    const bool valid = value != 1.0 && value * 0.0001 + value >= 1e-5 && value < 10000.0;
    m_scaleFactor = valid ? value : noValue;
}

void CalculationFunction::setNormalizeReference(double value) {
    // Written as a negation so that not-a-number is refused too; a refused value leaves the
    // density setting alone.
    if (!(value < 10000000.0 && value * 0.0001 + value >= 1e-15)) {
        m_normalizeReference = noValue;
        return;
    }
    // A reference replaces any density: the two divide the same value.
    setDensity(boost::blank());
    // Stored last because setDensity with a blank clears the reference.
    m_normalizeReference = value;
}

void CalculationFunction::setOffsetFromReading() {
    const double value = currentValue();
    m_offset = std::isfinite(value) ? value : noValue;
}

void CalculationFunction::setNormalizeFromReading() {
    double value = currentValue();
    if (isSet(m_offset)) value -= m_offset;
    if (isSet(m_scaleFactor)) value *= m_scaleFactor;
    setNormalizeReference(value);
}

void CalculationFunction::setDbmReference(double value) {
    checkCondition(m_dBmOn, "m_dBmOn", ".\\CalculationFunction", 176);
    m_dbmReference = value;
}

void CalculationFunction::setDbmFromReading() {
    checkCondition(m_dBmOn, "m_dBmOn", ".\\CalculationFunction", 188);
    double value = currentValue();
    if (std::isfinite(m_offset)) value -= m_offset;
    if (std::isfinite(m_headOffset)) value -= m_headOffset;
    const double dbm = 10.0 * std::log10(value * 1000.0);
    m_dbmReference = std::isfinite(dbm) ? dbm : noValue;
}

void CalculationFunction::setDbmOn(bool on) {
    m_dBmOn = on;
    m_dbmReference = noValue;
}

void CalculationFunction::setDensity(const DensitySetting& setting) {
    double area = noValue;
    switch (setting.which()) {
    case 0:
        m_normalizeReference = noValue;
        break;
    case 1: {
        const auto& rectangle = boost::get<Density::Rectangle>(setting);
        // Unusable sizes return before anything is stored, so the previous density stays in force.
        if (!(rectangle.width > 0.0 && rectangle.height > 0.0)) return;
        area = rectangle.width * rectangle.height * 0.01;  // mm² to cm²
        break;
    }
    default: {
        const double diameter = boost::get<Density::Circle>(setting).diameter;
        if (!(diameter > 0.0)) return;
        const double radius = diameter * 0.5;
        area = radius * radius * 0.0314159265359;  // π, mm² to cm²
        break;
    }
    }
    m_density = setting;
    m_densityArea = area;
}

void CalculationFunction::setIntervals(std::int32_t intervals) {
    checkCondition(intervals >= 0, "intervals >= 0", ".\\CalculationFunction", 250);
    m_intervals = intervals;
    resetMovingAverage();
}

void CalculationFunction::resetMovingAverage() {
    m_buckets.clear();
    if (m_intervals != 0) {
        // One bucket more than the window covers: the open interval.
        m_buckets.set_capacity(static_cast<std::size_t>(m_intervals) + 1);
        // newReading adds to the last bucket, so an open one must exist from the start. The
        // capacity is set first because a zero-capacity buffer drops what is pushed.
        m_buckets.push_back(GroupMean{});
    }
}

void CalculationFunction::closeInterval() {
    if (m_intervals == 0 || m_buckets.empty()) {
        return;
    }
    // An interval without readings leaves the average where it was.
    const bool newestHasReadings = m_buckets.back().count() != 0;
    // A full buffer lets its oldest interval go here.
    m_buckets.push_back(GroupMean{});
    // The push has made the new open bucket the last one, so windowMean leaves it out: with 3
    // intervals the buffer holds at most 4 buckets and the mean covers up to 3 closed ones.
    if (newestHasReadings) {
        m_movingAverage = windowMean();
    }
}

// Merging weights each interval by its number of readings. The loop needs at least one bucket,
// which closeInterval ensures by pushing before the call.
double CalculationFunction::windowMean() const {
    GroupMean window;
    for (auto bucket = m_buckets.begin(); bucket + 1 != m_buckets.end(); ++bucket) {
        window.merge(*bucket);
    }
    return window.mean();
}

int CalculationFunction::averageStatus(int mode, int headType) {
    switch (asPowerMode(mode)) {
    case 2: case 7: case 8: case 9: case 13: case 16:
        return 1;
    case 3:
        return headType == 11 ? 1 : 0;
    case 4: case 10: case 14:
        return 0;
    default:
        return unknownMode(L"CalculationFunction::averageStatus Unknown measurement mode %d\r\n",
                           mode);
    }
}

int CalculationFunction::densityStatus(int mode, bool dbmRange) {
    if (dbmRange) return 0;
    switch (asPowerMode(mode)) {
    case 2: case 3: case 14: case 16:
        return 1;
    case 4: case 7: case 8: case 9: case 10: case 13:
        return 0;
    default:
        return unknownMode(L"CalculationFunction::densityStatus Unknown measurement mode %d\r\n",
                           mode);
    }
}

int CalculationFunction::referenceStatus(int mode, int referenceMode, bool dbmRange) {
    if (dbmRange) return 0;
    switch (asPowerMode(mode)) {
    case 2: case 3: case 7: case 8: case 13: case 14: case 16:
        // Compares the modes as given, not as mapped: a reference taken in mode 2 gives 2 in mode
        // 5, though both reach this case.
        return mode == referenceMode ? 1 : 2;
    case 4: case 9: case 10:
        return 0;
    default:
        return unknownMode(L"CalculationFunction::referenceStatus Unknown measurement mode %d\r\n",
                           mode);
    }
}

int CalculationFunction::offsetStatus(int mode, int referenceMode, int headType) {
    // Every other mode, even one outside the tables, gets 1 or 2 here.
    if ((headType == 5 && mode == 4) || mode == 10) return 0;
    return mode == referenceMode ? 1 : 2;
}
