#pragma once
// The screen-state machine of the meter program. It lives on the main thread as a member of the
// mediator and owns the display module, the screen sequence number that ties every display answer
// to the screen it belongs to, and the current screen state (UiManager::State, UiManagerState.h)
// for the screen that is shown.
//
// Every screen change goes through changeState. States change state from inside their own
// callbacks and from inside enter, so a replaced state is kept alive until the outermost call into
// the machine returns: a callback that changed the state may still be on the stack of the state
// it replaced, and nothing it does afterwards touches freed memory.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "meter/log/LogStatus.h"
#include "meter/screens/UiManagerOutInterface.h"
#include "meter/screens/measurement/ExposureStop.h"
#include "meter/ui/FromUiModule.h"
#include "meter/ui/ToUiModule.h"
#include "meter/ui/module/UiModule.h"

class UiManager {
public:
    class State;

    // The kind of the current screen; the mediator reads it to learn what is shown.
    enum ScreenGroup : std::int32_t {
        settings = 0,
        startup = 1,
        measurement = 2,
        calibrationDue = 3,
        zeroing = 4,
        diagnostic = 5,
        battery = 6,
        internal = 7,
        calibrationOptions = 8,
        pcControl = 9,
    };

    // The kind of measurement screen; parameter 11 keeps the last one shown in the ordinary
    // measuring modes, parameter 12 the last one in the track mode.
    enum MeasurementScreen : std::int32_t {
        barGraph = 0,
        needle = 1,
        lineGraph = 2,
        numeric = 3,
        passFail = 4,
        position = 5,
        stability = 6,
        exposure = 7,
        dosage = 8,
        pulseChart = 9,
    };

    // Builds the display module (its thread starts) and shows the first screen.
    explicit UiManager(UiManagerOutInterface* out);
    // Leaves the current screen, then stops the display.
    ~UiManager();
    UiManager(const UiManager&) = delete;
    UiManager& operator=(const UiManager&) = delete;

    // Signalled while answers of the display wait.
    HANDLE readMessageEvent() const { return m_uiModule.getFromModuleQueueHandle(); }
    // Takes at most one answer and hands it to the current state; an answer about a replaced
    // screen (an older sequence number) is dropped.
    void poll();
    std::int32_t currentScreenGroup() const { return m_screenGroup; }

    // The start-up screen on the meter's own hardware, the wrong-hardware screen on any other.
    void start();
    // The representative screen of a group; groups without one (2, 8, others) change nothing.
    void goToScreenGroup(std::int32_t group);
    void goToPcControlScreen() { goToScreenGroup(pcControl); }
    void goToInstrumentSettingsScreen() { goToScreenGroup(settings); }
    // The measurement screen that fits the head's measuring mode and the kind shown last; the
    // instrument settings when the head has no measuring mode.
    void goToMeasurementScreen();
    void freezeKeypad(bool freeze);

    // Events for the current state, which reads what it needs back through the out interface.
    void readingArrived();
    void newReading();
    void newDisplayReading();
    void frequencyChanged();
    void energyReadyChanged();
    void newPositionReading();
    void newPulse();
    void powerStatusChanged();
    void measurementSettingsChanged();
    void sensorChanged();
    void factorNotSaved();
    void zeroingStarted();
    void abortStarted();
    void zeroingCompleted();
    void zeroingFailed();
    void zeroingSaved();
    void initializationMessage(const std::wstring& text);
    // The log writer's status with its state (0 idle, 1 logging).
    void logStatusChanged(const LogStatus& status, std::int32_t state);

    // For the states.
    // Replaces the current state: exit of the old one, then enter of the next, whose constructor
    // has already written its group.
    void changeState(std::unique_ptr<State> next);
    // The request with the current sequence number: an update of the shown screen.
    void send(std::unique_ptr<ToUiModule::Message> message);
    // The request with a new sequence number: a new screen or overlay.
    void sendNewScreen(std::unique_ptr<ToUiModule::Message> message);
    // A box whose screen is about to give way to the start-up screen: its parameters and its
    // overlay view go out, as a new screen, over the first screen after start-up.
    void showOverNextScreen(std::vector<Ui::ScreenParam> params, int overlayScreen);
    UiManagerOutInterface* out() const { return m_out; }
    // The exposure screen's stop in force. The machine keeps it while the program runs: a user who
    // leaves the screen and comes back finds the limit chosen.
    Exposure::StopRule& exposureStop() { return m_exposureStop; }
    // The name of the log file opened last from the log files screen, kept the same way: the
    // screen chooses it again when the user comes back to the list from the viewer.
    std::wstring& openedLogFile() { return m_openedLogFile; }
    void setScreenGroup(ScreenGroup group) { m_screenGroup = group; }
    // The power in watts of a level in dBm.
    static double dbmToWatts(double dbm);

    // For tests and benchmarks.
    // Sees every request just before it goes to the display, stamped.
    void setSendTap(std::function<void(const ToUiModule::Message&)> tap) { m_sendTap = std::move(tap); }
    // The tap every machine made from now on starts with, so that a test sees the first screen.
    static void setInitialSendTap(std::function<void(const ToUiModule::Message&)> tap);
    // Runs at the end of every poll.
    void setPollObserver(std::function<void()> observer) { m_pollObserver = std::move(observer); }
    // Until the display has done all it was sent.
    bool waitUntilDisplayIdle(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        return m_uiModule.waitUntilIdle(timeout);
    }
    UiModule& uiModule() { return m_uiModule; }
    State* currentState() const { return m_state.get(); }
    std::uint32_t sequence() const { return m_sequence; }

private:
    // Counts the calls into the machine that are under way; the outermost one to return frees
    // the states replaced meanwhile.
    class CallScope {
    public:
        explicit CallScope(UiManager& manager) : m_manager(manager) { ++m_manager.m_depth; }
        ~CallScope();
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;

    private:
        UiManager& m_manager;
    };

    // A box waiting for the screen after start-up.
    struct HeldBox {
        std::vector<Ui::ScreenParam> params;
        int overlayScreen;
    };

    template <class Event>
    void forward(Event event);
    // Sends the held box once the entered screen is not the start-up screen.
    void showHeldBox();
    // The zeroing screen's state; made with the measurement screens' states.
    void goToZeroScreen();

    UiManagerOutInterface* m_out;
    UiModule m_uiModule;
    std::uint32_t m_sequence = 0;
    std::int32_t m_screenGroup = startup;
    std::unique_ptr<State> m_state;
    std::vector<std::unique_ptr<State>> m_replaced;
    std::optional<HeldBox> m_heldBox;
    Exposure::StopRule m_exposureStop;
    std::wstring m_openedLogFile;
    int m_depth = 0;
    std::function<void(const ToUiModule::Message&)> m_sendTap;
    std::function<void()> m_pollObserver;
};
