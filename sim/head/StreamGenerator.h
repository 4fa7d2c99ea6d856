#pragma once
// Writes the head's stream lines from a value sequence:
//   samples "*<value> [FREQ f] [F <hex flags> X x Y y S size] [T <24-bit hex µs stamp>]\n"
//   pulses "*<sum> <pulse count> <run time>\n" in the exposure and dosage modes (4 and 10), the
//   run time in tenths of a second (see ExposureProcess)
// and "*<status word>\n" where the sequence holds a word. A stream line ends in a line feed alone
// (command replies end in CR LF): the meter hands the lines on to a host as they are, and gives
// each the host port's own line end.

#include <cstdint>
#include <string>
#include <vector>

#include "sim/head/ExposureProcess.h"
#include "sim/head/ValueSequence.h"

namespace sim::head {

struct StreamFormat {
    enum class Records { samples, pulses };
    Records records = Records::samples;
    // Beam position and size keys.
    bool position = false;
    // The FREQ key, with this frequency.
    bool frequency = false;
    double frequencyHz = 0.0;
    // The T key (after "__TS 2").
    bool timeStamps = false;
    // What the head's calibration makes of each value the sensor sees (1: as delivered).
    double scale = 1.0;
};

struct GeneratedReading {
    StreamValue value;
    std::string line;
};

class StreamGenerator {
public:
    void setValues(ValueSequence values) { m_values = std::move(values); }
    // The accumulation the exposure and dosage lines report.
    ExposureProcess& exposure() { return m_exposure; }

    // `count` readings `spacingUs` apart, the last one taken at `nowUs` on the head's clock.
    std::vector<GeneratedReading> produce(int count, const StreamFormat& format, std::int64_t nowUs,
                                          std::int64_t spacingUs);

private:
    std::string line(const StreamValue& value, const StreamFormat& format, std::int64_t timeUs);

    ValueSequence m_values = ValueSequence::constant(0.0);
    ExposureProcess m_exposure;
    std::uint64_t m_sampleCount = 0;
};

}  // namespace sim::head
