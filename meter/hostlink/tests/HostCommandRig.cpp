/*
 * Drives a PcCommsManager from a test without the host-link thread. send parses a frame at once
 * and the sink queues the resulting command; pump lets the manager process its queue, fires due
 * timers and sorts the replies by port. reply pumps and then takes the oldest text for a port, and
 * ask joins send and reply in one call.
 */
#include "meter/hostlink/tests/HostCommandRig.h"

#include <gtest/gtest.h>

#include "meter/core/ParameterStore.h"
#include "meter/hostlink/PcFrameParser.h"
#include "meter/hostlink/tests/PcCommsManagerFixture.h"
#include "platform/kernel/Sync.h"

// Stands in for the module on the "PC" side: commands into the manager's queue, parser errors
// straight to the port's replies.
class HostCommandRig::Sink final : public PcFrameSink {
public:
    Sink(PcCommsManager& manager, std::map<std::uint32_t, std::deque<std::string>>& replies)
        : m_manager(manager), m_replies(replies) {}

    // Stamps port and session on the command before queueing it, with 0 as the session throughout
    // the rig.
    void post(std::unique_ptr<FromPcCommsModule::Message> message, std::uint32_t source) override {
        message->source = source;
        message->sessionId = 0;
        PcCommsModuleTestPeer::commands(PcCommsManagerTestPeer::module(m_manager))
            .putMessage(message);
    }
    void sendReply(std::uint32_t destination, const std::string& text) override {
        m_replies[destination].push_back(text);
    }

private:
    PcCommsManager& m_manager;
    std::map<std::uint32_t, std::deque<std::string>>& m_replies;
};

// The mediator comes first because the manager is built on it, and the sink last because it refers
// to the manager.
HostCommandRig::HostCommandRig() : m_board(m_dir.path()) {
    const ServedBoard served;
    m_mediator = std::make_unique<RigMediator>();
    {
        // The rig plays the "PC" thread's part on the module's queues.
        ThreadlessModule threadless;
        m_manager = std::make_unique<PcCommsManager>(*m_mediator);
    }
    m_sink = std::make_unique<Sink>(*m_manager, m_replies);
}

// Destroys in the reverse order of construction, so nothing outlives what it refers to.
HostCommandRig::~HostCommandRig() {
    m_sink.reset();
    m_manager.reset();
    m_mediator.reset();
}

void HostCommandRig::send(std::uint32_t port, const std::string& bytes) {
    processFrame(*m_sink, port, bytes.data(), bytes.size());
}

// Adds the line ending for the port. A missing reply fails the test without ending it, and the
// caller gets a placeholder text.
std::string HostCommandRig::ask(std::uint32_t port, const std::string& command) {
    send(port, command + (port == PcPort::usb ? "\r\n" : "\r"));
    auto answer = reply(port);
    EXPECT_TRUE(answer) << "no reply to " << command;
    return answer.value_or("<no reply>");
}

// A wait of 0 only polls, so the loop ends once the manager has nothing signalled. Replies are
// collected last to include those sent by the timers.
void HostCommandRig::pump() {
    while (WaitForSingleObject(m_manager->readHandle(), 0) == WAIT_OBJECT_0) {
        m_manager->processMessage();
    }
    m_mediator->fireDueTimers();
    collectReplies();
}

// Takes one reply per call; further ones stay queued for later calls.
std::optional<std::string> HostCommandRig::reply(std::uint32_t port) {
    pump();
    auto& waiting = m_replies[port];
    if (waiting.empty())
        return std::nullopt;
    std::string answer = std::move(waiting.front());
    waiting.pop_front();
    return answer;
}

void HostCommandRig::collectReplies() {
    SentMessages sent;
    auto& queue = PcCommsModuleTestPeer::replies(PcCommsManagerTestPeer::module(*m_manager));
    while (auto message = queue.getMessage()) {
        message->accept(sent);
    }
    for (const std::string& line : sent.lines) {
        // Each line is a port number, a blank and the text. Splitting at the first blank keeps
        // later ones: "2 a b" puts "a b" in the queue of port 2.
        const auto blank = line.find(' ');
        m_replies[static_cast<std::uint32_t>(std::stoul(line.substr(0, blank)))].push_back(
            line.substr(blank + 1));
    }
}
