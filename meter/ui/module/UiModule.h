#pragma once
// The display side of the meter program. It owns the thread "UI", which reads the script document
// gui.json from the program's folder at start-up, keeps the program's one script context, shows
// the views and overlay views of the document, turns the ten keys into script commands, screen
// requests, the Power key's backlight step and its hold report, and applies the screen parameters
// the screen-state machine sends.
//
// The main thread builds and destroys the module and talks to it only through its two queues:
// requests in (sendMessage), answers out (getMessage, waited on through
// getFromModuleQueueHandle). Everything else belongs to the "UI" thread and is touched only there,
// between two waits, so nothing is locked. Destroying the module stops the thread and waits for
// it; the thread destroys its views and windows before it ends.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "meter/core/MessageQueue.h"
#include "meter/ui/FromUiModule.h"
#include "meter/ui/MenuLocation.h"
#include "meter/ui/ScriptContextOnChangedConnection.h"
#include "meter/ui/ScriptContextPropertyKey.h"
#include "meter/ui/ScriptRef.h"
#include "meter/ui/ToUiModule.h"
#include "meter/ui/UiServices.h"
#include "meter/ui/module/ModuleTimers.h"
#include "meter/ui/module/ScreenParamBinder.h"
#include "meter/ui/module/ViewStack.h"
#include "platform/kernel/UniqueHandle.h"
#include "platform/user/Messages.h"

namespace Ui {
class ScriptContext;
}

class UiModule final : private ToUiModule::Message::Handler, private Ui::UiServices {
public:
    UiModule();
    ~UiModule();
    UiModule(const UiModule&) = delete;
    UiModule& operator=(const UiModule&) = delete;

    // Main thread. The caller has stamped the message with its screen sequence number.
    void sendMessage(std::unique_ptr<ToUiModule::Message> message);
    // The next answer, or empty; never waits.
    std::unique_ptr<FromUiModule::Message> getMessage();
    // Signalled while answers wait.
    HANDLE getFromModuleQueueHandle() const { return m_fromModuleQueue.readHandle(); }

    // Blocks until the "UI" thread has done all it was given: its request queue is empty, no
    // window message or paint waits, and it is back in its wait. False after the time-out (or
    // when the thread has stopped). Tests and benchmarks use it.
    bool waitUntilIdle(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Requests sent and not yet taken by the "UI" thread; any thread (benchmarks).
    DWORD queuedRequests() const { return m_toModuleQueue.size(); }
    // Runs on the "UI" thread after each update of the shown screen is in the script context, so
    // that a benchmark can time the way of a value to the display. Any thread may set it.
    using UpdateObserver = std::function<void(const ToUiModule::SetScreenParams&)>;
    void setUpdateObserver(UpdateObserver observer);
    // Puts an answer into the answer queue as it is, with the sequence number it carries, as if
    // the display had made it (tests of the screens' drop rule).
    void injectAnswer(std::unique_ptr<FromUiModule::Message> message) {
        m_fromModuleQueue.putMessage(message);
    }

    // The Power key's backlight cycle: 60, 120, 240.
    static int nextBacklightLevel(int level);

private:
    static DWORD threadProc(LPVOID parameter);
    void run();
    void startUp();
    void waitLoop();
    void releaseThreadState();
    void applyStartupSets();
    void watchColorSchemeIndex();
    void tick();
    void postMessage(std::unique_ptr<FromUiModule::Message> message);
    bool isValidScreen(int screenNumber) const;

    // Requests (ToUiModule::Message::Handler).
    void handle(const ToUiModule::SetOverlayView& message) override;
    void handle(const ToUiModule::KeypadFreeze& message) override;
    void handle(const ToUiModule::SetScreenParams& message) override;
    void handle(const ToUiModule::SetScreen& message) override;

    // Services of the display to script commands and elements (Ui::UiServices).
    void setView(const std::wstring& name) override;
    void pushOverlayView(const std::wstring& name, bool newSet) override;
    void popOverlayView() override;
    void popOverlayViewSet() override;
    void setMenuLocation(int x, int y, unsigned flags) override;
    Ui::MenuLocation menuLocation() const override { return m_menuLocation; }
    void requestScreen(const std::wstring& screenName) override;
    void applyResourceSet(const std::wstring& setName) override;

    // Keys.
    bool handleKeyMessage(const MSG& message);
    void offerKey(int keyIndex);
    void powerKeyPressed();
    void powerKeyReleased();
    void powerKeyHeld();
    void cycleBacklight();

    MessageQueue<ToUiModule::Message> m_toModuleQueue;
    MessageQueue<FromUiModule::Message> m_fromModuleQueue;
    // Set by the destructor; the thread ends when it sees it.
    platform::UniqueHandle<> m_stopEvent;
    platform::UniqueHandle<> m_thread;
    std::atomic<DWORD> m_threadId{0};
    std::uint32_t m_sequence = 0;
    bool m_keypadFrozen = false;
    Ui::ScriptRef m_root;
    Ui::ScriptContext* m_context = nullptr;
    Ui::ScreenParamBinder m_params;
    Ui::ViewStack m_views;
    UINT_PTR m_powerHoldTimer = 0;
    Ui::ModuleTimers m_timers;
    Ui::MenuLocation m_menuLocation{0, 0, 3};
    Ui::ScriptContextPropertyKey<double> m_colorSchemeIndexKey;
    Ui::ScriptContextOnChangedConnection m_colorSchemeIndexConnection;
    std::mutex m_updateObserverMutex;
    UpdateObserver m_updateObserver;
};
