#pragma once
// The host commands as a host meets them, without the ports: each frame goes through the frame
// parser, the command it makes through the real command manager (over a recording mediator and
// the simulated board in a temporary run folder), and the manager's replies come back as the
// texts the module would write, per port (without the line end the module adds). The test thread
// is the meter's main thread: while it waits for a reply it lets the manager take commands and
// runs the manager's due timers.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/BoardState.h"
#include "meter/core/TimerScheduler.h"
#include "meter/hostlink/PcCommsManager.h"
#include "meter/hostlink/PcPort.h"
#include "meter/hostlink/tests/RecordingPcCommsOut.h"
#include "testsupport/TempDir.h"

// The recording mediator, with the manager's timers on the main loop's own timer service (so a
// manual clock moves them) and relayed texts answered as a test scripts it.
class RigMediator final : public RecordingPcCommsOut {
public:
    // Called for each relayed text, as the head would answer it.
    std::function<void(const std::string& text, std::uint32_t port)> onRelay;

    void startTimer(std::uint64_t id, Callback callback, std::uint32_t intervalMs, bool repeat,
                    bool lazy) override {
        m_timers.startTimer(id, std::move(callback), intervalMs, repeat, lazy);
    }
    void stopTimer(std::uint64_t id) override { m_timers.stopTimer(id); }
    void sendPcMessageToAnalogModule(const std::string& text, std::uint32_t port) override {
        RecordingPcCommsOut::sendPcMessageToAnalogModule(text, port);
        if (onRelay)
            onRelay(text, port);
    }
    void fireDueTimers() { m_timers.fireDueTimers(); }

    // The calls that act, without the permission questions.
    std::vector<std::string> actions() const {
        std::vector<std::string> acting;
        for (const auto& call : calls) {
            if (call != "isUsbSupported")
                acting.push_back(call);
        }
        return acting;
    }

private:
    TimerScheduler m_timers;
};

class HostCommandRig {
public:
    HostCommandRig();
    ~HostCommandRig();
    HostCommandRig(const HostCommandRig&) = delete;
    HostCommandRig& operator=(const HostCommandRig&) = delete;

    // Sends `command` with the port's line end (CR on RS232, CR LF on USB) and returns the reply;
    // a missing reply fails the test and reads "<no reply>".
    std::string ask(std::uint32_t port, const std::string& command);
    // Sends the bytes as they are, as one frame.
    void send(std::uint32_t port, const std::string& bytes);
    // The next reply to the port, or none once the manager has nothing left to do.
    std::optional<std::string> reply(std::uint32_t port);
    // Lets the manager take every waiting command and run its due timers.
    void pump();

    const std::filesystem::path& runDir() const { return m_dir.path(); }
    board::BoardState& board() { return m_board; }
    RigMediator& mediator() { return *m_mediator; }
    PcCommsManager& manager() { return *m_manager; }

private:
    class Sink;
    void collectReplies();

    testsupport::TempDir m_dir;
    board::BoardState m_board;
    std::unique_ptr<RigMediator> m_mediator;
    std::unique_ptr<PcCommsManager> m_manager;
    std::unique_ptr<Sink> m_sink;
    std::map<std::uint32_t, std::deque<std::string>> m_replies;
};
