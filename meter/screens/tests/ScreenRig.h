#pragma once
// The meter program as the screens meet it, end to end: the mediator with its real screen-state
// machine, the display on its "UI" thread (headless) reading the shipped gui.json, the simulated
// board and head, a removable disk in a temporary run folder, and a manual clock. The test thread
// is the program's main thread: it pumps the mediator's queues itself until the display and the
// head have nothing left to do, so every step is deterministic. A tap on the machine's send path
// records every request with its sequence number and its parameters by key.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board/BoardState.h"
#include "meter/app/Brain.h"
#include "meter/app/tests/BrainFixture.h"
#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"
#include "meter/core/StringManager.h"
#include "meter/resources/ProgramResources.h"
#include "meter/screens/UiManager.h"
#include "meter/screens/UiManagerState.h"
#include "meter/ui/Keys.h"
#include "meter/ui/ScreenNames.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Sync.h"
#include "platform/user/KeyInput.h"
#include "platform/user/Screen.h"
#include "sim/head/HeadSimulator.h"
#include "testsupport/TempDir.h"

namespace screentest {

// One request as the machine sent it.
struct Sent {
    enum Kind { screen, params, overlay, freeze };
    explicit Sent(Kind kind = screen) : kind(kind) {}

    Kind kind;
    int screenNumber = -1;
    std::uint32_t sequence = 0;
    std::vector<Ui::ScreenParam> parameters;
    bool relayout = false;
    bool frozen = false;

    // The last parameter of the key, or null.
    const Ui::ScreenParam* find(const std::wstring& key) const {
        const Ui::ScreenParam* found = nullptr;
        for (const auto& p : parameters) {
            if (p.name == key) found = &p;
        }
        return found;
    }
    bool has(const std::wstring& key) const { return find(key) != nullptr; }
    template <class T>
    const T* get(const std::wstring& key) const {
        const Ui::ScreenParam* p = find(key);
        return p ? p->value.get<T>() : nullptr;
    }
    std::wstring text(const std::wstring& key) const {
        const auto* s = get<Ui::UiString>(key);
        return s ? s->text() : L"<absent>";
    }
    double number(const std::wstring& key) const {
        const auto* d = get<double>(key);
        return d ? *d : -12345.0;
    }
    std::optional<bool> flag(const std::wstring& key) const {
        const auto* b = get<bool>(key);
        return b ? std::optional<bool>(*b) : std::nullopt;
    }
};

struct RigOptions {
    sim::head::HeadProfile head = sim::head::HeadProfile::thermopile();
    int hardwareType = 2;
    // Until the head has been identified and the start-up screen has moved on.
    bool awaitStart = true;
    // The head takes the program's commands but answers none until the test releases it (or the
    // rig goes), so start-up stays where it is however fast the head thread runs. Only without
    // awaitStart.
    bool holdHead = false;
    // Run before the mediator is built (parameters, EEPROM, head set-up).
    std::function<void(board::BoardState&, sim::head::SimulatedHead&)> before;
};

// The machine with this head, started as usual.
inline RigOptions withHead(sim::head::HeadProfile head) {
    RigOptions options;
    options.head = std::move(head);
    return options;
}

// The machine as it starts, its head busy: the start-up screen stays until the test releases the
// head. A head left to answer would move start-up on whenever its thread gets round to it, while
// the test still counts on the start-up screen.
inline RigOptions startOnly() {
    RigOptions options;
    options.awaitStart = false;
    options.holdHead = true;
    return options;
}

// The machine on a board in a fixed state (battery, hardware version), for pictures and pixels.
inline RigOptions fixedBoard() {
    RigOptions options;
    options.before = [](board::BoardState& board, sim::head::SimulatedHead&) {
        board.setBattery(3900, 5000, false);
        board.setHardwareVersion(3);
    };
    return options;
}

class ScreenRig {
public:
    explicit ScreenRig(RigOptions options = {}) {
        registerProgramResources();
        platform::user::Screen::instance().clear();
        std::filesystem::copy_file(std::filesystem::path(VELTRIX_SOURCE_DIR) / "meter/resources/gui.json",
                                   m_dir.path() / "gui.json");
        std::filesystem::create_directories(m_dir.path() / "disk");
        platform::files::mount(L"\\Removable Disk", m_dir.path() / "disk");
        platform::kernel::setSleepScale(0.001);
        m_simulator.emplace(m_board, std::move(options.head), sim::head::HeadTimings::immediate());
        ParameterStore::registerParameters();
        ParameterStore::setInt(ParameterId::hardwareType, options.hardwareType, true);
        ParameterStore::registerParameters();
        StringManager::init(GetModuleHandleW(nullptr));
        m_board.onPowerRequest([this](board::PowerRequest request) {
            if (request == board::PowerRequest::shutDown) m_shutDownRequested = true;
        });
        if (options.before) options.before(m_board, head());
        if (options.holdHead) {
            head().holdTransactions();
        }
        UiManager::setInitialSendTap([this](const ToUiModule::Message& m) { record(m); });
        m_brain.emplace();
        UiManager::setInitialSendTap(nullptr);
        // A log display reads the writer's status on a tick that can fall due with a hand-over.
        m_brain->log().setHandOverAwaited(true);
        settle();
        if (options.awaitStart && options.hardwareType >= 2 && options.hardwareType <= 3) {
            EXPECT_TRUE(runUntil([&] { return shownScreen() != Ui::initializingScreen; }))
                << "the start-up screen did not move on; the program wrote:\n" << tail(m_debug.text());
        }
    }
    ~ScreenRig() {
        // The head thread ends only between commands, so a held one is answered first.
        head().releaseTransactions();
        m_brain.reset();
        m_simulator.reset();
        platform::files::unmount(L"\\Removable Disk");
        platform::kernel::setSleepScale(1.0);
    }
    ScreenRig(const ScreenRig&) = delete;
    ScreenRig& operator=(const ScreenRig&) = delete;

    Brain& brain() { return *m_brain; }
    UiManager& ui() { return m_brain->uiManager(); }
    sim::head::SimulatedHead& head() { return m_simulator->head(); }
    board::BoardState& board() { return m_board; }
    platform::kernel::ManualClockScope& clock() { return m_clock; }
    platform::kernel::DebugCapture& debug() { return m_debug; }
    const std::filesystem::path& runDir() const { return m_dir.path(); }
    // The board was asked to switch the instrument off (the program would exit with status 3).
    bool shutDownRequested() const { return m_shutDownRequested; }
    bool chargerEnabled() const { return m_board.battery().bChargerControl != 0; }

    // Handles everything waiting: head replies, host messages, display answers, until the display
    // is idle and no queue is signalled.
    void settle() {
        for (int round = 0; round < 10000; ++round) {
            EXPECT_TRUE(ui().waitUntilDisplayIdle()) << "the display thread did not come to rest";
            bool any = false;
            if (signalled(brain().amManager().queueHandle())) {
                brain().amManager().processMessage();
                any = true;
            }
            if (signalled(ui().readMessageEvent())) {
                ui().poll();
                any = true;
            }
            if (!any) return;
        }
        ADD_FAILURE() << "the queues never came to rest";
    }

    // Pumps on real time until `done` holds; false after the time-out.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            settle();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Until the meter has read every stream block the head holds, has handled what it read and
    // the head thread has carried out every command sent to it (a range query after an event,
    // say). The head thread posts what it read or was answered before it counts the work as done.
    // Waiting only for the head's queue to drain is not enough: under load the head thread may
    // still hold the last block, which then arrives after the clock has moved on, and a reply
    // that changes the scale may overtake or trail the readings.
    bool awaitHeadThread(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        AmManager& am = brain().amManager();
        const bool done = runUntil(
            [&] {
                return head().queuedLines() == 0 && am.streamBlocksServed() >= head().streamReads() &&
                       am.headCommandsDone();
            },
            timeout);
        settle();
        return done;
    }

    // The head's next period of readings, read and handled by the meter. The head thread is idle
    // before (a command sent just now reaches the head ahead of the readings) and after.
    bool streamBlock() {
        if (!awaitHeadThread()) return false;
        head().produceStreamBlock();
        return awaitHeadThread();
    }

    // Moves the clock on, then runs the mediator's loop until its timers due by then have run.
    void advance(std::uint64_t ms) {
        runTimersDueAfter(brain(), m_clock.clock(), ms);
        settle();
    }

    // A key by its script name ("SoftKey1" … "SoftKey4", "Up", "Down", "Left", "Right", "Enter",
    // "Power"), pressed and released.
    void press(const std::wstring& name, std::uint64_t holdMs = 0) {
        const auto index = Ui::keyIndexFromName(name);
        ASSERT_TRUE(index) << "no key " << std::string(name.begin(), name.end());
        const WORD key = Ui::keyVirtualKeys[static_cast<std::size_t>(*index)];
        ASSERT_TRUE(platform::user::postKey(key, true));
        settle();
        if (holdMs > 0) advance(holdMs);
        ASSERT_TRUE(platform::user::postKey(key, false));
        settle();
    }
    void pressAll(std::initializer_list<const wchar_t*> names) {
        for (const wchar_t* name : names) press(name);
    }

    // Answers as the display would send them, with the given sequence number.
    void inject(std::unique_ptr<FromUiModule::Message> message, std::optional<std::uint32_t> sequence = {}) {
        message->sequence = sequence.value_or(ui().sequence());
        ui().uiModule().injectAnswer(std::move(message));
        settle();
    }
    void requestScreen(int number) { inject(std::make_unique<FromUiModule::SetScreenRequest>(number)); }
    void select(int commandIndex) { inject(std::make_unique<FromUiModule::CommandSelected>(commandIndex)); }
    void edit(const Ui::ScreenParam& bound, double value) {
        inject(std::make_unique<FromUiModule::ScreenParamChanged>(Ui::ScreenParamValue(value), bound.identity));
    }

    // What was sent, in order.
    std::vector<Sent> sent() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent;
    }
    void clearSent() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sent.clear();
    }
    // The last request since clearSent that holds `key`, or null.
    std::optional<Sent> lastWith(const std::wstring& key) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_sent.rbegin(); it != m_sent.rend(); ++it) {
            if (it->has(key)) return *it;
        }
        return std::nullopt;
    }
    // The last new screen sent (also across clearSent); fails the test when none was.
    Sent lastScreen() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_shown.empty()) {
            ADD_FAILURE() << "no screen was sent";
            return Sent(Sent::screen);
        }
        return m_shown.front();
    }
    int shownScreen() const { return lastScreen().screenNumber; }
    // The last value of `key` sent for the shown screen (the screen and its updates since; what
    // clearSent forgets stays here).
    const Ui::ScreenParam* latest(const std::wstring& key) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_shown.rbegin(); it != m_shown.rend(); ++it) {
            if (const Ui::ScreenParam* p = it->find(key)) return p;
        }
        return nullptr;
    }
    // The command of a parameter that holds one, or the entry of a command list.
    int commandIndex(const std::wstring& key, std::size_t entry = 0) const {
        const Ui::ScreenParam* p = latest(key);
        if (p == nullptr) return -100;
        if (const auto* c = p->value.get<Ui::Command>()) return c->index;
        if (const auto* list = p->value.get<std::vector<Ui::Command>>()) {
            return entry < list->size() ? (*list)[entry].index : -100;
        }
        return -100;
    }

    // Until the head has been sent a command that begins with `prefix` since the last clear.
    bool awaitHeadCommand(const std::string& prefix) {
        return runUntil([&] { return headCommandCount(prefix) > 0; }, std::chrono::seconds(10));
    }
    std::size_t headCommandCount(const std::string& prefix) {
        const auto all = head().transactions();
        return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const std::string& t) {
            return t.rfind(prefix, 0) == 0;
        }));
    }

private:
    static std::string tail(const std::wstring& text) {
        const std::wstring last = text.size() > 3000 ? text.substr(text.size() - 3000) : text;
        return std::string(last.begin(), last.end());
    }
    static bool signalled(HANDLE handle) { return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0; }

    void record(const ToUiModule::Message& message) {
        Sent sent(Sent::screen);
        sent.sequence = message.sequence;
        if (const auto* m = dynamic_cast<const ToUiModule::SetScreen*>(&message)) {
            sent.screenNumber = m->screenNumber;
            sent.parameters = m->parameters;
        } else if (const auto* m = dynamic_cast<const ToUiModule::SetScreenParams*>(&message)) {
            sent.kind = Sent::params;
            sent.parameters = m->parameters;
            sent.relayout = m->relayout;
        } else if (const auto* m = dynamic_cast<const ToUiModule::SetOverlayView*>(&message)) {
            sent.kind = Sent::overlay;
            sent.screenNumber = m->screenNumber;
        } else if (const auto* m = dynamic_cast<const ToUiModule::KeypadFreeze*>(&message)) {
            sent.kind = Sent::freeze;
            sent.frozen = m->freeze;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (sent.kind == Sent::screen) m_shown.clear();
        if (sent.kind == Sent::screen || sent.kind == Sent::params) m_shown.push_back(sent);
        m_sent.push_back(std::move(sent));
    }

    platform::kernel::ManualClockScope m_clock;
    platform::kernel::DebugCapture m_debug;
    testsupport::TempDir m_dir;
    board::BoardState m_board{m_dir.path()};
    platform::files::ProgramFolderScope m_folder{m_dir.path(), L"\\Veltrix"};
    std::optional<sim::head::HeadSimulator> m_simulator;
    std::optional<Brain> m_brain;
    mutable std::mutex m_mutex;
    std::vector<Sent> m_sent;
    // The shown screen and its updates since.
    std::deque<Sent> m_shown;
    std::atomic<bool> m_shutDownRequested{false};
};

// Until the head holds range number 0, as the calibration screens keep it.
inline void awaitFixedRange(ScreenRig& rig) {
    ASSERT_TRUE(rig.runUntil([&] {
        const RangeSetting* range = rig.brain().headSettings().range;
        return range != nullptr && range->currentIndex() == range->rangeNumberOffset();
    }));
}

}  // namespace screentest
