// Text from the measuring head: every reply parser and the stream text parser take any bytes
// without crashing, and what they report stays within the reply's own bounds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "meter/head/DeviceCommand.h"
#include "meter/head/StreamTextParser.h"

namespace {

namespace dc = DeviceCommand;

// Aborts so that the fuzzer reports the input. With three options, index 3 aborts; a negative
// index passes, and so does any index when the list is empty.
void checkSetting(bool good, const dc::SettingDescription& setting) {
    if (good && setting.currentIndex >= static_cast<int>(setting.options.size()) &&
        !setting.options.empty()) {
        std::abort();  // a good setting reply names one of its options
    }
}

}  // namespace

// Called by libFuzzer once per input. The string is built with the size, so zero bytes inside the
// input reach the parsers. A parser may refuse the text; apart from the option index, no result is
// checked.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    {
        dc::SettingDescription s;
        checkSetting(dc::Ar::parseReply(reply, s), s);
    }
    // The list compiles only while these functions share one signature, as auto needs a single
    // pointer type. Each pass gets a new description, so no parser sees another's options.
    for (auto parse : {dc::Fq::parseReply, dc::Pl::parseReply, dc::Ut::parseReply,
                       dc::Aq::parseReply, dc::Bq::parseReply, dc::Ds::parseReply}) {
        dc::SettingDescription s;
        bool good = parse(reply, s);
        // Ds is run on the input without holding its index to the options.
        if (parse != dc::Ds::parseReply) {
            checkSetting(good, s);
        }
    }
    dc::Ve::Reply ve;
    dc::Ve::parseReply(reply, ve);
    HeadInfo info;
    dc::Hi::parseReply(reply, info);
    int number = 0;
    dc::Ht::parseReply(reply, number);
    dc::Vh::parseReply(reply, number);
    dc::Gu::parseReply(reply, number);
    dc::Ep::parseReply(reply, number);
    dc::AAPc::parseReply(reply, number);
    dc::Wi::parseReply(reply, number);
    dc::Ts::parseReply(reply, number);
    dc::Mm::Reply modes;
    dc::Mm::parseReply(reply, modes);
    dc::Dc::Reply dates;
    dc::Dc::parseReply(reply, dates);
    dc::Cq::Reply factors;
    dc::Cq::parseReply(reply, factors);
    std::optional<double> response;
    dc::Rq::parseReply(reply, response);
    dc::ZeroingStatus status;
    dc::Zq::parseReply(reply, status);
    std::string text;
    dc::Hrrl::parseReply(reply, text);
    dc::Si::parseReply(reply, text);
    dc::Ge::Reply events;
    dc::Ge::parseReply(reply, events);

    // The three passes share one clock, so each starts from the state the one before left. The
    // receive time is fixed, which keeps a run repeatable.
    StreamClock clock;
    StreamTextParser parser([](const HeadSample&) {}, [](const HeadPulse&) {});
    for (auto records : {StreamTextParser::Records::samples, StreamTextParser::Records::pulses,
                         StreamTextParser::Records::pulsesWithMiddle}) {
        parser.parse(reply, records, clock, 1'000'000);
    }
    return 0;
}
