#pragma once
// The screen-state machine as the mediator calls it. For now it has no display module (its queue
// handle never fires) and no screen states: it only keeps the screen group it was sent to, so
// that the mediator's decisions that depend on the shown screen work.

#include <cstdint>
#include <string>

#include "meter/core/IdleEvent.h"
#include "meter/log/LogStatus.h"
#include "meter/screens/UiManagerOutInterface.h"

class UiManager {
public:
    explicit UiManager(UiManagerOutInterface* out) : m_out(out) { start(); }

    HANDLE readMessageEvent() const { return m_idle.get(); }
    void poll() {}

    // The start-up screen (or the wrong-hardware screen).
    void start() { m_screenGroup = 1; }
    // 0 instrument settings, 1 start-up, 3 calibration due, 4 zeroing, 5 diagnostic, 6 battery,
    // 7 internal, 9 remote control; other groups change nothing.
    void goToScreenGroup(std::int32_t group) {
        if (group == 0 || group == 1 || (group >= 3 && group <= 7) || group == 9) {
            m_screenGroup = group;
        }
    }
    void goToPcControlScreen() { goToScreenGroup(9); }
    void goToInstrumentSettingsScreen() { goToScreenGroup(0); }
    void goToMeasurementScreen() { m_screenGroup = 2; }
    std::int32_t currentScreenGroup() const { return m_screenGroup; }
    void freezeKeypad(bool) {}

    // Events for the current screen, which reads what it needs back through the out interface.
    void newReading() {}
    void newDisplayReading() {}
    void frequencyChanged() {}
    void energyReadyChanged() {}
    void newPositionReading() {}
    void newPulse() {}
    void powerStatusChanged() {}
    void measurementSettingsChanged() {}
    void sensorChanged() {}
    void zeroingStarted() {}
    void abortStarted() {}
    void zeroingCompleted() {}
    void zeroingFailed() {}
    void zeroingSaved() {}
    // Only the start-up screen shows it.
    void initializationMessage(const std::wstring&) {}
    // The log writer's status with its state (0 idle, 1 logging).
    void logStatusChanged(const LogStatus&, std::int32_t) {}

private:
    UiManagerOutInterface* m_out;
    IdleEvent m_idle;
    std::int32_t m_screenGroup = 1;
};
