/*
 * Runs the screens as a state machine: one state is current at a time, and it gets both the
 * display's answers and the instrument's events. poll and the event methods lead to that state,
 * and the state leads back here through changeState and the send methods. The calls share a depth
 * count, which delays the deletion of replaced states, and a sequence number, which send writes
 * into each message and poll uses to drop answers to earlier screens. A box can be held back until
 * a screen other than start-up has been entered.
 */
#include "meter/screens/UiManager.h"

#include <cmath>

#include "meter/core/ServedHardware.h"
#include "meter/screens/UiManagerState.h"
#include "meter/screens/system/SystemScreens.h"
#include "meter/screens/settings/SettingsScreens.h"

// When poll calls a state that calls changeState, the depth falls from 2 to 1 and then to 0; the
// replaced state is deleted only at the last step, when none of its methods called from here is
// still running.
UiManager::CallScope::~CallScope() {
    if (--m_manager.m_depth == 0) {
        m_manager.m_replaced.clear();
    }
}

namespace {

// A static inside the function is built at its first use, so a tap can be set whatever order the
// globals are built in.
std::function<void(const ToUiModule::Message&)>& initialSendTap() {
    static std::function<void(const ToUiModule::Message&)> tap;
    return tap;
}

}  // namespace

void UiManager::setInitialSendTap(std::function<void(const ToUiModule::Message&)> tap) {
    initialSendTap() = std::move(tap);
}

UiManager::UiManager(UiManagerOutInterface* out) : m_out(out), m_sendTap(initialSendTap()) {
    start();
}

UiManager::~UiManager() {
    CallScope scope(*this);
    if (m_state) {
        m_state->exit();
        // The old state is deleted as the scope closes, while the display module and the other
        // members still exist for it to use.
        m_replaced.push_back(std::move(m_state));
    }
}

// With the sequence at 6, an answer numbered 5 is taken from the queue and dropped. The observer
// runs even when no answer waited.
void UiManager::poll() {
    CallScope scope(*this);
    const std::unique_ptr<FromUiModule::Message> message = m_uiModule.getMessage();
    // An answer made for a screen that has been replaced carries an older number.
    if (message && message->sequence == m_sequence && m_state) {
        message->accept(*m_state);
    }
    if (m_pollObserver) {
        m_pollObserver();
    }
}

void UiManager::start() {
    CallScope scope(*this);
    if (isServedHardware()) {
        changeState(std::make_unique<UiManagerInitializationState>(*this));
    } else {
        changeState(std::make_unique<UiManagerWrongHWState>(*this));
    }
}

void UiManager::goToScreenGroup(std::int32_t group) {
    CallScope scope(*this);
    switch (group) {
        case settings: changeState(std::make_unique<UiManagerInstrumentSettingsScreenState>(*this)); break;
        case battery: changeState(std::make_unique<UiManagerBatteryScreenState>(*this)); break;
        case internal: changeState(std::make_unique<UiManagerInternalScreenState>(*this)); break;
        case diagnostic: changeState(std::make_unique<UiManagerDiagnosticScreenState>(*this)); break;
        case startup: changeState(std::make_unique<UiManagerInitializationState>(*this)); break;
        case calibrationDue: changeState(std::make_unique<UiManagerCalibrationDueScreenState>(*this)); break;
        case zeroing: goToZeroScreen(); break;
        case pcControl: changeState(std::make_unique<UiManagerPcControlState>(*this)); break;
        default: break;  // no representative screen: the current one stays
    }
}

void UiManager::freezeKeypad(bool freeze) {
    send(std::make_unique<ToUiModule::KeypadFreeze>(freeze));
}

template <class Event>
void UiManager::forward(Event event) {
    CallScope scope(*this);
    if (m_state) {
        event(*m_state);
    }
}

void UiManager::readingArrived() { forward([](State& s) { s.readingArrived(); }); }
void UiManager::newReading() { forward([](State& s) { s.newReading(); }); }
void UiManager::newDisplayReading() { forward([](State& s) { s.newDisplayReading(); }); }
void UiManager::frequencyChanged() { forward([](State& s) { s.frequencyChanged(); }); }
void UiManager::energyReadyChanged() { forward([](State& s) { s.energyReadyChanged(); }); }
void UiManager::newPositionReading() { forward([](State& s) { s.newPositionReading(); }); }
void UiManager::newPulse() { forward([](State& s) { s.newPulse(); }); }
void UiManager::powerStatusChanged() { forward([](State& s) { s.powerStatusChanged(); }); }
void UiManager::measurementSettingsChanged() {
    forward([](State& s) { s.measurementSettingsChanged(); });
}
void UiManager::sensorChanged() { forward([](State& s) { s.sensorChanged(); }); }
void UiManager::factorNotSaved() { forward([](State& s) { s.factorNotSaved(); }); }
void UiManager::zeroingStarted() { forward([](State& s) { s.zeroingStarted(); }); }
void UiManager::abortStarted() { forward([](State& s) { s.abortStarted(); }); }
void UiManager::zeroingCompleted() { forward([](State& s) { s.zeroingCompleted(); }); }
void UiManager::zeroingFailed() { forward([](State& s) { s.zeroingFailed(); }); }
void UiManager::zeroingSaved() { forward([](State& s) { s.zeroingSaved(); }); }
void UiManager::initializationMessage(const std::wstring& text) {
    // Capturing by reference is enough, as forward runs the function before it returns.
    forward([&text](State& s) { s.initializationMessage(text); });
}
void UiManager::logStatusChanged(const LogStatus& status, std::int32_t state) {
    forward([&](State& s) { s.logStatusChanged(status, state); });
}

void UiManager::changeState(std::unique_ptr<State> next) {
    CallScope scope(*this);
    if (m_state) {
        m_state->exit();
        // Kept until the outermost call returns: the caller may be running on it.
        m_replaced.push_back(std::move(m_state));
    }
    m_state = std::move(next);
    // Keep a handle of its own: enter may replace the state it runs on.
    State* entered = m_state.get();
    entered->enter();
    // A state that enter replaced has had its successor show the box.
    if (m_state.get() == entered) {
        showHeldBox();
    }
}

// A second box replaces one that is still held.
void UiManager::showOverNextScreen(std::vector<Ui::ScreenParam> params, int overlayScreen) {
    m_heldBox = HeldBox{std::move(params), overlayScreen};
}

void UiManager::showHeldBox() {
    if (!m_heldBox || m_screenGroup == startup) {
        return;
    }
    // Taken out before sending, so the box goes out once.
    HeldBox box = std::move(*m_heldBox);
    m_heldBox.reset();
    // Each of the two messages gets a new number: after screen 7 they are 8 and 9, so poll then
    // passes on only answers numbered 9.
    sendNewScreen(std::make_unique<ToUiModule::SetScreenParams>(std::move(box.params), false));
    sendNewScreen(std::make_unique<ToUiModule::SetOverlayView>(box.overlayScreen));
}

// The stamp comes before the tap, and the tap before the move, after which the message can no
// longer be read here.
void UiManager::send(std::unique_ptr<ToUiModule::Message> message) {
    message->sequence = m_sequence;
    if (m_sendTap) {
        m_sendTap(*message);
    }
    m_uiModule.sendMessage(std::move(message));
}

void UiManager::sendNewScreen(std::unique_ptr<ToUiModule::Message> message) {
    ++m_sequence;
    send(std::move(message));
}

// 30 dBm gives 1000 milliwatts, and the factor 0.001 makes that 1 watt; 0 dBm gives 0.001 watt.
double UiManager::dbmToWatts(double dbm) {
    return std::pow(10.0, dbm * 0.1) * 0.001;
}
