// Arbitrary host frames through the frame parser (both ports), and arbitrary field values through
// the reply formatters. Properties: every frame has exactly one outcome, a command carries its
// port, an error reply is one of the protocol's error texts, and reply texts have their shape.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "meter/core/FatalPolicy.h"
#include "meter/hostlink/PcCommands.h"
#include "meter/hostlink/PcFrameParser.h"
#include "platform/kernel/Debug.h"

namespace {

struct CountingSink : PcFrameSink {
    int posts = 0;
    int replies = 0;
    std::uint32_t port = 0;

    void post(std::unique_ptr<FromPcCommsModule::Message> message, std::uint32_t source) override {
        ++posts;
        if (source != port || message->source != port) {
            std::abort();
        }
    }
    void sendReply(std::uint32_t destination, const std::string& text) override {
        ++replies;
        if (destination != port || text.empty() || text.front() != '?') {
            std::abort();
        }
    }
};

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

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::kernel::setDebugSink([](std::wstring_view) {});
    setFatalPolicy(FatalPolicy::abort);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    CountingSink sink;
    sink.port = (data[0] & 1) + 1;
    processFrame(sink, sink.port, reinterpret_cast<const char*>(data + 1), size - 1);
    if (sink.posts + sink.replies != 1) {
        std::abort();
    }
    formatReplies(data + 1, size - 1);
    return 0;
}
