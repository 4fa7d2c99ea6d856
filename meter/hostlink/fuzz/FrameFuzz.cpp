// Arbitrary host frames through the frame parser (both ports), and arbitrary field values through
// the reply formatters. Properties: every frame has exactly one outcome, a command carries its
// port, an error reply is one of the protocol's error texts, and reply texts have their shape.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "meter/hostlink/PcCommands.h"
#include "meter/hostlink/fuzz/FrameOutcomes.h"

namespace {

template <class T>
T take(const std::uint8_t*& data, std::size_t& size) {
    T value{};
    const std::size_t n = size < sizeof(T) ? size : sizeof(T);
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

void formatReplies(const std::uint8_t* data, std::size_t size) {
    namespace Out = ToPcCommsModule;
    const auto version = take<std::int32_t>(data, size);
    const auto revision = take<std::int32_t>(data, size);
    const auto address = take<std::uint16_t>(data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::wstring wide;
    for (const std::uint8_t byte : text) {
        wide += static_cast<wchar_t>(byte);
    }
    std::vector<std::uint16_t> words;
    for (std::size_t i = 0; i + 1 < size && words.size() < 8; i += 2) {
        words.push_back(static_cast<std::uint16_t>(data[i] | data[i + 1] << 8));
    }
    const std::string ve = PcCommands::replyText(Out::VeResponse(wide, version));
    const std::string vf = PcCommands::replyText(Out::VfResponse(wide, version, revision));
    const std::string rk = PcCommands::replyText(Out::RkResponse(address, words));
    const std::string az = PcCommands::replyText(Out::AzResponse(text));
    const std::string rc = PcCommands::replyText(Out::RcResponse(version));
    if (ve.front() != '*' || vf.front() != '*' || rc.front() != '*' ||
        rk.size() != 6 + std::to_string(words.size()).size() + 5 * words.size() ||
        az.size() + 1 < text.size() || az.size() > text.size()) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return startQuietly(); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::uint32_t port = (data[0] & 1) + 1;
    OutcomeCounter outcomes(port);
    processFrame(outcomes, port, reinterpret_cast<const char*>(data + 1), size - 1);
    require(outcomes.outcomes() == 1);
    formatReplies(data + 1, size - 1);
    return 0;
}
