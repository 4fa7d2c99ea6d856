#pragma once
// What the host-link fuzz targets check of every frame's outcome, and their quiet start: no
// debug output, and a fatal check aborts so that the fuzzer reports it.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "meter/core/FatalPolicy.h"
#include "meter/hostlink/PcFrameParser.h"
#include "platform/kernel/Debug.h"

inline void require(bool condition) {
    if (!condition) std::abort();
}

// Counts the outcomes of frames from one port: commands keep the port, replies are errors.
class OutcomeCounter final : public PcFrameSink {
public:
    explicit OutcomeCounter(std::uint32_t port) : m_port(port) {}

    void post(std::unique_ptr<FromPcCommsModule::Message> message, std::uint32_t source) override {
        ++m_outcomes;
        require(source == m_port && message->source == m_port);
    }
    void sendReply(std::uint32_t destination, const std::string& text) override {
        ++m_outcomes;
        require(destination == m_port && !text.empty() && text.front() == '?');
    }
    int outcomes() const { return m_outcomes; }

private:
    std::uint32_t m_port;
    int m_outcomes = 0;
};

inline int startQuietly() {
    platform::kernel::setDebugSink([](std::wstring_view) {});
    setFatalPolicy(FatalPolicy::abort);
    return 0;
}
