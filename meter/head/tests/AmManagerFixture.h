#pragma once
// The measurement manager end to end: a board, the simulated head on "ANM0:" with immediate
// timings, the manager's real head thread "AM", and the main thread's loop played by the test,
// which hands the manager one message at a time until what it waits for has happened. Sleeps are
// scaled to nothing, so the upgrade's pauses cost no time.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "RecordingEvents.h"
#include "board/BoardState.h"
#include "meter/core/StringManager.h"
#include "meter/head/AmManager.h"
#include "meter/resources/ProgramResources.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Sync.h"
#include "sim/head/HeadSimulator.h"
#include "testsupport/TempDir.h"

class AmManagerFixture : public testing::Test {
public:
    using Texts = std::vector<std::string>;

protected:
    explicit AmManagerFixture(sim::head::HeadProfile profile = sim::head::HeadProfile::thermopile())
        : simulator(board, std::move(profile), sim::head::HeadTimings::immediate()) {
        platform::kernel::setSleepScale(0.0);
        // The interface texts the manager shows (thresholds, wavelength messages), in English.
        registerProgramResources();
        StringManager::init(GetModuleHandleW(nullptr));
    }
    ~AmManagerFixture() override {
        manager.reset();
        platform::kernel::setSleepScale(1.0);
    }

    void start() { manager = std::make_unique<AmManager>(events); }

    // Starts the manager and waits until it has published the head's settings once, then forgets
    // what happened so far.
    void startAndIdentify() {
        start();
        processUntil([&] { return events.count("headSettingsChanged") > 0; });
        settle();
        forget();
    }

    void forget() {
        head.clearCalls();
        debug.clear();
        events.clear();
    }

    // Hands the manager the head thread's messages until `done` holds.
    template <class Done>
    void processUntil(Done done) {
        while (!done()) {
            if (WaitForSingleObject(manager->queueHandle(), 10000) != WAIT_OBJECT_0) {
                throw std::runtime_error("the head thread went quiet");
            }
            manager->processMessage();
        }
    }

    // Until the head has answered everything sent so far: the diagnostic queries go last and
    // their A/D reply raises an event. Needs sending enabled.
    void settle() {
        std::size_t before = events.count("diagnosticValuesReceived");
        manager->requestDiagnostics(0, markerChannel);
        processUntil([&] { return events.count("diagnosticValuesReceived") > before; });
    }

    // One period's readings of the head. A command handler switches streaming off while it runs
    // and on again after its reply was posted, so this waits for streaming first.
    void produceStreamBlock() {
        if (!head.awaitStreaming(true)) {
            throw std::runtime_error("the head does not stream");
        }
        head.produceStreamBlock();
    }

    // The commands the head received since the last clear, without the settle markers' ones.
    Texts commands() const {
        Texts texts;
        for (const std::string& text : head.transactions()) {
            if (text != "$WR 0\n" && text != "$SA\n" && text != "$SR\n" &&
                text != "$AD " + std::to_string(markerChannel) + "\n") {
                texts.push_back(text);
            }
        }
        return texts;
    }

    static constexpr int markerChannel = 77;

    testsupport::TempDir dir;
    board::BoardState board{dir.path()};
    sim::head::HeadSimulator simulator;
    sim::head::SimulatedHead& head = simulator.head();
    platform::kernel::DebugCapture debug;
    RecordingEvents events;
    // Last, so that its thread has ended before the head and the board go.
    std::unique_ptr<AmManager> manager;
};

// The head's command lines for a list of command texts: "$" + text + "\n".
inline AmManagerFixture::Texts lines(const std::vector<std::string>& texts) {
    AmManagerFixture::Texts result;
    for (const std::string& text : texts) {
        result.push_back("$" + text + "\n");
    }
    return result;
}
