#pragma once
// Writes the head's stream lines from a value sequence:
//   samples "*<value> [FREQ f] [F <hex flags> X x Y y S size] [T <24-bit hex µs stamp>]\r\n"
//   pulses  "*<value> [<middle>] <pulse count>\r\n" (the middle number in mode 4 only)
// and "*<status word>\r\n" where the sequence holds a word.

#include <cstdint>
#include <string>
#include <vector>

#include "sim/head/ValueSequence.h"

namespace sim::head {

struct StreamFormat {
    enum class Records { samples, pulses, pulsesWithMiddle };
    Records records = Records::samples;
    // Beam position and size keys.
    bool position = false;
    // The FREQ key, with this frequency.
    bool frequency = false;
    double frequencyHz = 0.0;
    // The T key (after "__TS 2").
    bool timeStamps = false;
};

struct GeneratedReading {
    StreamValue value;
    std::string line;
};

class StreamGenerator {
public:
    void setValues(ValueSequence values) { m_values = std::move(values); }

    // `count` readings `spacingUs` apart, the last one taken at `nowUs` on the head's clock.
    std::vector<GeneratedReading> produce(int count, const StreamFormat& format, std::int64_t nowUs,
                                          std::int64_t spacingUs);

private:
    std::string line(const StreamValue& value, const StreamFormat& format, std::int64_t timeUs);

    ValueSequence m_values = ValueSequence::constant(0.0);
    std::uint32_t m_pulseCount = 0;
    std::uint64_t m_sampleCount = 0;
};

}  // namespace sim::head
