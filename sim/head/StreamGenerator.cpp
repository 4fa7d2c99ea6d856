/*
 * Turns readings from a value sequence into text lines, oldest first. For each reading, the code
 * draws a value, scales it, works out when it was taken and formats it as a status word, an
 * accumulated pulse record or a sample with optional keys. The sequence, the exposure accumulation
 * and the sample count carry over from one call to the next.
 */
#include "sim/head/StreamGenerator.h"

#include <cmath>

#include "platform/kernel/Format.h"

using platform::kernel::formatA;

namespace sim::head {

std::vector<GeneratedReading> StreamGenerator::produce(int count, const StreamFormat& format,
                                                       std::int64_t nowUs, std::int64_t spacingUs) {
    std::vector<GeneratedReading> readings;
    for (int k = 0; k < count; ++k) {
        StreamValue value = m_values.next();
        value.value *= format.scale;
        // Counts back from nowUs: three readings 1000 apart at 10000 get 8000, 9000 and 10000.
        std::int64_t timeUs = nowUs - (count - 1 - k) * spacingUs;
        std::string text = line(value, format, timeUs);
        readings.push_back({std::move(value), std::move(text)});
    }
    return readings;
}

std::string StreamGenerator::line(const StreamValue& value, const StreamFormat& format,
                                  std::int64_t timeUs) {
    ++m_sampleCount;
    // A word replaces the whole record and returns before the exposure step, so it adds nothing to
    // the accumulation.
    if (!value.word.empty()) {
        return "*" + value.word + "\n";
    }
    if (format.records == StreamFormat::Records::pulses) {
        ExposureProcess::Figures figures =
            m_exposure.add(value.value, static_cast<std::uint64_t>(timeUs / 1000));
        return formatA("*%.5E %u %u\n", figures.value, figures.pulses, figures.elapsedTenths);
    }
    std::string text = formatA("*%.5E", value.value);
    if (format.frequency) {
        text += formatA(" FREQ %.3f", format.frequencyHz);
    }
    if (format.position) {
        // The beam circles slowly around the centre.
        double angle = 0.3 * static_cast<double>(m_sampleCount);
        text += formatA(" F %X X %.4f Y %.4f S %.4f", 0u, 0.25 * std::cos(angle),
                        0.25 * std::sin(angle), 2.5);
    }
    if (format.timeStamps) {
        // The mask keeps 24 bits, so the stamp wraps to 0 after 16777216 µs, about 16.8 s.
        text +=
            formatA(" T %X", static_cast<unsigned>(static_cast<std::uint64_t>(timeUs) & 0xFFFFFF));
    }
    return text + "\n";
}

}  // namespace sim::head
