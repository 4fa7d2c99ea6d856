#pragma once
// The head module over the simulated head, end to end: a board, the head registered as "ANM0:",
// the module's real "AM" thread, and the measurement manager's side played by the test, which
// reads the module's messages and dispatches them to a recording handler.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "RecordingHandler.h"
#include "board/BoardState.h"
#include "meter/head/AmModule.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/Sync.h"
#include "sim/head/HeadSimulator.h"
#include "testsupport/TempDir.h"

class HeadLinkFixture : public testing::Test {
public:
    // Under session 1.
    template <class Command, class... Args>
    void sendCommand(Args&&... args) {
        send<Command>(1, std::forward<Args>(args)...);
    }

protected:
    explicit HeadLinkFixture(sim::head::HeadProfile profile = sim::head::HeadProfile::thermopile())
        : simulator(board, std::move(profile), sim::head::HeadTimings::immediate()) {}

    void startModule() { module = std::make_unique<AmModule>(); }

    // Starts the module and waits until its thread has set the head up and answered one command,
    // then forgets what reached the head so far.
    void startModuleAndSettle() {
        startModule();
        send<ToAmModule::RrCommand>(0);
        expect<FromAmModule::RrResponse>("RrResponse");
        awaitStreamingAgain();
        head.clearCalls();
        debug.clear();
    }

    // The last thing a command handler does is to switch streaming back on.
    void awaitStreamingAgain() {
        if (!head.awaitStreaming(true)) {
            throw std::runtime_error("streaming did not come back on");
        }
    }

    template <class Command, class... Args>
    void send(std::int32_t session, Args&&... args) {
        auto command = std::make_unique<Command>(std::forward<Args>(args)...);
        command->sessionId = session;
        module->sendMessage(std::move(command));
    }

    template <class Command, class... Args>
    void sendAlert(std::int32_t session, Args&&... args) {
        auto command = std::make_unique<Command>(std::forward<Args>(args)...);
        command->sessionId = session;
        module->sendAlertMessage(std::move(command));
    }

    // The next message from the thread, dispatched to the recorder.
    FromAmModule::Message& receive() {
        if (WaitForSingleObject(module->fromModuleQueueHandle(), 10000) != WAIT_OBJECT_0) {
            throw std::runtime_error("no message from the head thread");
        }
        received.push_back(module->getMessage());
        received.back()->accept(recorder);
        return *received.back();
    }

    // The next message, which must be of this kind.
    template <class Message>
    Message& expect(const std::string& kind) {
        FromAmModule::Message& message = receive();
        if (recorder.kinds.back() != kind) {
            throw std::runtime_error("expected " + kind + ", received " + recorder.kinds.back());
        }
        return dynamic_cast<Message&>(message);
    }

    // Sends an RR (every head answers it) under `session` as a marker and returns the kinds
    // received before its response: commands are handled in order, and stream blocks that wait
    // are served before commands.
    std::vector<std::string> receiveUpToMarker(std::int32_t session = 999) {
        send<ToAmModule::RrCommand>(session);
        std::vector<std::string> kinds;
        for (;;) {
            FromAmModule::Message& message = receive();
            if (recorder.kinds.back() == "RrResponse" && message.sessionId == session) {
                return kinds;
            }
            kinds.push_back(recorder.kinds.back());
        }
    }

    testsupport::TempDir dir;
    board::BoardState board{dir.path()};
    sim::head::HeadSimulator simulator;
    sim::head::SimulatedHead& head = simulator.head();
    platform::kernel::DebugCapture debug;
    RecordingHandler recorder;
    std::vector<std::unique_ptr<FromAmModule::Message>> received;
    // Last, so that the thread has ended before the head and the board go.
    std::unique_ptr<AmModule> module;
};
