#pragma once
// The screen-state machine as the mediator calls it, for now the least that makes the display
// usable: it holds the display module, shows the main menu at start, follows the screens the
// script asks for, and reports a held Power key. It has no screen states yet: it only keeps the
// screen group it was sent to, so that the mediator's decisions that depend on the shown screen
// work. The screen states replace it. Main thread only.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "meter/log/LogStatus.h"
#include "meter/screens/UiManagerOutInterface.h"
#include "meter/ui/FromUiModule.h"
#include "meter/ui/ToUiModule.h"
#include "meter/ui/module/UiModule.h"

class UiManager : private FromUiModule::Message::Handler {
public:
    explicit UiManager(UiManagerOutInterface* out);
    ~UiManager() = default;
    UiManager(const UiManager&) = delete;
    UiManager& operator=(const UiManager&) = delete;

    // Signalled while answers of the display wait.
    HANDLE readMessageEvent() const { return m_module.getFromModuleQueueHandle(); }
    // Takes at most one answer; answers about an earlier screen are dropped.
    void poll();
    // Shows the main menu (the start-up screens are not there yet).
    void start();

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
    void freezeKeypad(bool freeze);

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

    // Until the display has done all it was sent (tests).
    bool waitUntilDisplayIdle(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        return m_module.waitUntilIdle(timeout);
    }

private:
    void showScreen(int screenNumber);
    void send(std::unique_ptr<ToUiModule::Message> message);

    void handlePowerKeyHold(const FromUiModule::PowerKeyHold& message) override;
    void screenParamChanged(const FromUiModule::ScreenParamChanged&) override {}
    void commandSelected(const FromUiModule::CommandSelected&) override {}
    void setScreenRequest(const FromUiModule::SetScreenRequest& message) override;

    UiManagerOutInterface* m_out;
    std::int32_t m_screenGroup = 1;
    std::uint32_t m_sequence = 0;
    UiModule m_module;
};
