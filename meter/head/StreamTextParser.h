#pragma once
// Turns the head's stream text into readings, one per line that starts with "*": samples for the
// power and beam-position modes, pulses for the pulse modes. Lines that cannot be read are
// dropped.
//
//   sample: "*<value or status word> [FREQ f] [F <hex flags>] [X x] [Y y] [S size] [T <hex stamp>]"
//   pulse:  "*<value> [<middle integer>] <trailing integer>" or "*<status word>"; the middle
//           integer (the pulse count) is required in mode 4 and optional in mode 10

#include <cstdint>
#include <functional>
#include <string_view>

#include "meter/head/HeadPulse.h"
#include "meter/head/HeadSample.h"
#include "meter/head/StreamClock.h"

class StreamTextParser {
public:
    enum class Records { samples, pulses, pulsesWithMiddle };

    // Mode 4 streams pulses with a middle number, mode 10 pulses where it may be left out, every
    // other mode samples.
    static Records recordsForMode(int mode);

    using SampleSink = std::function<void(const HeadSample&)>;
    using PulseSink = std::function<void(const HeadPulse&)>;

    StreamTextParser(SampleSink onSample, PulseSink onPulse);

    // `clock` extends the T stamps of samples read at `receiveTime` (microseconds).
    void parse(std::string_view text, Records records, StreamClock& clock,
               std::int64_t receiveTime) const;

private:
    void parseSample(std::string_view line, StreamClock& clock, std::int64_t receiveTime) const;
    void parsePulse(std::string_view line, bool withMiddle) const;

    SampleSink m_onSample;
    PulseSink m_onPulse;
};
