#pragma once
// The command manager with a recording mediator, the test standing in for the "PC" thread: it
// posts commands into the module's outgoing queue and reads what the manager sent back, rendered
// as the lines the module would act on.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"
#include "meter/hostlink/PcCommsManager.h"
#include "meter/hostlink/PcReplyWriter.h"
#include "meter/hostlink/tests/RecordingPcCommsOut.h"

class PcCommsModuleTestPeer {
public:
    static MessageQueue<FromPcCommsModule::Message>& commands(PcCommsModule& module) {
        return module.m_fromModuleMessageQueue;
    }
    static MessageQueue<ToPcCommsModule::Message>& replies(PcCommsModule& module) {
        return module.m_toModuleMessageQueue;
    }
    static void setThreadless(bool threadless) { PcCommsModule::s_threadless = threadless; }
};

// Keeps the module of the managers built meanwhile without its thread, so that the test is the
// only reader of the module's queues.
class ThreadlessModule {
public:
    ThreadlessModule() { PcCommsModuleTestPeer::setThreadless(true); }
    ~ThreadlessModule() { PcCommsModuleTestPeer::setThreadless(false); }
    ThreadlessModule(const ThreadlessModule&) = delete;
    ThreadlessModule& operator=(const ThreadlessModule&) = delete;
};

class PcCommsManagerTestPeer {
public:
    static PcCommsModule& module(PcCommsManager& manager) { return manager.m_module; }
};

// What the module would do with each message: "2 *" is the reply "*" on port 2, "3 stream
// *EVENT\n" a stream line for the stream port, "0 streaming 1" a CsModeChanged.
class SentMessages final : public PcReplyWriter {
public:
    std::vector<std::string> lines;
    std::vector<std::uint32_t> sessions;

    void sendReply(std::uint32_t destination, const std::string& text) override {
        add(destination, text);
    }
    void handle(const ToPcCommsModule::CsModeChanged& message) override {
        add(message.destination, std::string("streaming ") + (message.on ? "1" : "0"));
    }
    void handle(const ToPcCommsModule::ReconnectUSB& message) override {
        add(message.destination, "reconnect USB");
    }
    void handle(const ToPcCommsModule::SetBaudRate& message) override {
        add(message.destination, "baud " + std::to_string(message.baudRate));
    }
    void handle(const ToPcCommsModule::Stream& message) override {
        add(message.destination, "stream " + message.text);
    }
    using PcReplyWriter::handle;

private:
    void add(std::uint32_t destination, const std::string& text) {
        lines.push_back(std::to_string(destination) + " " + text);
    }
};

// The board is one the program serves (a blank parameter store names none, and on such a board
// the host may run no command that changes a screen or starts work).
struct ServedBoard {
    ServedBoard() {
        ParameterStore::registerParameters();
        ParameterStore::setInt(ParameterId::hardwareType, 2, false);
    }
};

class PcCommsManagerFixture : public testing::Test {
protected:
    ServedBoard served;
    ThreadlessModule threadless;
    RecordingPcCommsOut out;
    PcCommsManager manager{out};

    // Posts a command from `source` as the module does and lets the manager handle it.
    template <class Command, class... Fields>
    void command(std::uint32_t source, Fields&&... fields) {
        auto message = std::make_unique<Command>(std::forward<Fields>(fields)...);
        post(std::move(message), source);
        manager.processMessage();
    }
    void post(std::unique_ptr<FromPcCommsModule::Message> message, std::uint32_t source,
              std::uint32_t sessionId = 0) {
        message->source = source;
        message->sessionId = sessionId;
        PcCommsModuleTestPeer::commands(PcCommsManagerTestPeer::module(manager))
            .putMessage(message);
    }
    // Everything the manager sent since the last call, in order.
    std::vector<std::string> sent() {
        SentMessages messages;
        auto& queue = PcCommsModuleTestPeer::replies(PcCommsManagerTestPeer::module(manager));
        while (auto message = queue.getMessage()) {
            messages.sessions.push_back(message->sessionId);
            message->accept(messages);
        }
        for (const std::uint32_t session : messages.sessions) {
            EXPECT_EQ(session, 0u);
        }
        return messages.lines;
    }
};
