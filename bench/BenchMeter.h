#pragma once
// The meter program as the screen benchmarks run it: the mediator with its screen-state machine,
// the display on its "UI" thread (headless) with the shipped gui.json, the simulated board and
// head. The benchmark's thread is the program's main thread: it pumps the mediator's queues
// itself (settle) or runs the mediator's own loop for a while (runFor).

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "board/BoardState.h"
#include "meter/app/Brain.h"
#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"
#include "meter/core/StringManager.h"
#include "meter/core/TimerInterface.h"
#include "meter/resources/ProgramResources.h"
#include "meter/screens/UiManager.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/UniqueHandle.h"
#include "platform/user/Screen.h"
#include "sim/head/HeadSimulator.h"
#include "testsupport/TempDir.h"

class BenchMeter {
public:
    explicit BenchMeter(sim::head::HeadProfile profile = sim::head::HeadProfile::thermopile(),
                        sim::head::HeadTimings timings = sim::head::HeadTimings::immediate()) {
        registerProgramResources();
        platform::user::Screen::instance().clear();
        platform::kernel::setSleepScale(0.001);
        m_simulator.emplace(m_board, std::move(profile), timings);
        ParameterStore::registerParameters();
        ParameterStore::setInt(ParameterId::hardwareType, 2, true);
        ParameterStore::registerParameters();
        StringManager::init(GetModuleHandleW(nullptr));
        m_brain.emplace();
        // Until the head has been identified and the start-up screen has moved on.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (ui().currentScreenGroup() == UiManager::startup &&
               std::chrono::steady_clock::now() < deadline) {
            settle();
        }
    }
    ~BenchMeter() {
        m_brain.reset();
        m_simulator.reset();
        platform::kernel::setSleepScale(1.0);
    }
    BenchMeter(const BenchMeter&) = delete;
    BenchMeter& operator=(const BenchMeter&) = delete;

    Brain& brain() { return *m_brain; }
    UiManager& ui() { return m_brain->uiManager(); }
    sim::head::HeadSimulator& simulator() { return *m_simulator; }

    // Everything waiting handled: head replies, display answers, until the display is at rest.
    // With the head streaming on its own this ends after a bounded number of rounds.
    void settle() {
        for (int round = 0; round < 10000; ++round) {
            ui().waitUntilDisplayIdle();
            bool any = false;
            if (signalled(m_brain->amManager().queueHandle())) {
                m_brain->amManager().processMessage();
                any = true;
            }
            if (signalled(ui().readMessageEvent())) {
                ui().poll();
                any = true;
            }
            if (!any) return;
        }
    }

    // The mediator's own loop, timers included, for `ms` of real time.
    void runFor(std::uint32_t ms) {
        platform::UniqueHandle<> stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        Timer end(static_cast<AmManagerEventInterface&>(brain()));
        end.start([&] { SetEvent(stop.get()); }, ms);
        brain().run(stop.get());
    }

    // An answer of the display for the screen shown, waiting in its queue.
    void queue(std::unique_ptr<FromUiModule::Message> message) {
        message->sequence = ui().sequence();
        ui().uiModule().injectAnswer(std::move(message));
    }

    // The display's request for `screen`, handled until all is at rest.
    void request(int screen) {
        queue(std::make_unique<FromUiModule::SetScreenRequest>(screen));
        settle();
    }

    // The time from poll taking the queued answer to the display at rest with what it caused.
    double timedPoll() {
        const auto start = std::chrono::steady_clock::now();
        ui().poll();
        ui().waitUntilDisplayIdle();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    static bool signalled(HANDLE handle) { return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0; }

    testsupport::TempDir m_dir;
    board::BoardState m_board{m_dir.path()};
    platform::files::ProgramFolderScope m_folder{VELTRIX_RESOURCES_DIR, L"\\Veltrix"};
    std::optional<sim::head::HeadSimulator> m_simulator;
    std::optional<Brain> m_brain;
};

// The meter, with the commands and the editable parameters its screens send recorded by key, so
// that a benchmark can answer as the display would.
class CommandMeter : public BenchMeter {
public:
    explicit CommandMeter(sim::head::HeadProfile profile = sim::head::HeadProfile::thermopile())
        : BenchMeter(std::move(profile)) {
        ui().setSendTap([this](const ToUiModule::Message& message) { record(message); });
    }

    // The command sent last under `key`; -1 when none was.
    int commandIndex(const std::wstring& key) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_commands.find(key);
        return found == m_commands.end() ? -1 : found->second;
    }
    // The identity of the editable parameter sent last under `key`; null when none was.
    const void* identity(const std::wstring& key) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_identities.find(key);
        return found == m_identities.end() ? nullptr : found->second;
    }

private:
    void record(const ToUiModule::Message& message) {
        const std::vector<Ui::ScreenParam>* parameters = nullptr;
        if (const auto* screen = dynamic_cast<const ToUiModule::SetScreen*>(&message)) {
            parameters = &screen->parameters;
        } else if (const auto* update = dynamic_cast<const ToUiModule::SetScreenParams*>(&message)) {
            parameters = &update->parameters;
        }
        if (parameters == nullptr) return;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Ui::ScreenParam& parameter : *parameters) {
            if (const auto* command = parameter.value.get<Ui::Command>()) m_commands[parameter.name] = command->index;
            if (parameter.identity != nullptr) m_identities[parameter.name] = parameter.identity;
        }
    }

    std::mutex m_mutex;
    std::map<std::wstring, int> m_commands;
    std::map<std::wstring, const void*> m_identities;
};
