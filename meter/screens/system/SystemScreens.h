#pragma once
// The system screens: start-up, wrong hardware, remote control, calibration due, main menu,
// battery, internal, display test and diagnostic.

#include <cstdint>
#include <optional>
#include <string>

#include <boost/circular_buffer.hpp>

#include "meter/core/Date.h"
#include "meter/core/TimerInterface.h"
#include "meter/screens/UiManagerState.h"

// The first screen on the meter's own hardware, and again whenever the head restarts: shows the
// head link's progress and leaves once the head has reported its sensor.
class UiManagerInitializationState : public UiManager::State {
public:
    explicit UiManagerInitializationState(UiManager& manager) : State(manager, UiManager::startup) {}
    void show() override;
    void sensorChanged() override;
    void initializationMessage(const std::wstring& text) override;
};

// Shown instead of everything on a board this program does not serve; it never leaves by itself.
class UiManagerWrongHWState : public UiManager::State {
public:
    explicit UiManagerWrongHWState(UiManager& manager) : State(manager, UiManager::startup) {}
    void show() override;
};

// While a host holds the meter under remote control.
class UiManagerPcControlState : public UiManager::State {
public:
    explicit UiManagerPcControlState(UiManager& manager) : State(manager, UiManager::pcControl) {}
    void show() override;
};

// Which calibrations have passed their due date: a date counts when it lies before today, the
// sensor's only on a power head.
struct CalibrationDue {
    static CalibrationDue check(UiManagerOutInterface& out, const Date& today);
    bool any() const { return instrument.has_value() || sensor.has_value(); }

    std::optional<Date> instrument;
    std::optional<Date> sensor;
};

class UiManagerCalibrationDueScreenState : public UiManager::State {
public:
    explicit UiManagerCalibrationDueScreenState(UiManager& manager)
        : State(manager, UiManager::calibrationDue) {}
    void show() override;
};

// The menu's items are the script's; the state keeps the highlighted one for the program's run.
class UiManagerMainMenuScreenState : public UiManager::State {
public:
    explicit UiManagerMainMenuScreenState(UiManager& manager);
    void show() override;
    void exit() override;

private:
    double m_selectedIndex;
};

// Brings the battery to 40 to 49 percent, then switches the instrument off: once a second it
// averages the battery voltage, asks for the charger to be connected or disconnected, and
// switches the charger.
class UiManagerBatteryScreenState : public UiManager::State {
public:
    explicit UiManagerBatteryScreenState(UiManager& manager);
    ~UiManagerBatteryScreenState() override;
    void show() override;
    void exit() override;

    // The percentage of an averaged voltage in mV: 0 to 100 in steps of 5.
    static int batteryPercent(int millivolts);

private:
    void update();
    void restart(Params& params);

    bool m_chargerConnected = false;
    int m_phase = 0;
    int m_chargeCountdown = 600;
    int m_shutdownCountdown = 60;
    int m_percent = 0;
    boost::circular_buffer<int> m_samples{10};
    int m_sampleSum = 0;
    Timer m_sampleTimer;
};

// The service menu, entirely the script's.
class UiManagerInternalScreenState : public UiManager::State {
public:
    explicit UiManagerInternalScreenState(UiManager& manager) : State(manager, UiManager::internal) {}
    void show() override;
};

// The display test, entirely the script's.
class UiManagerLcdScreenState : public UiManager::State {
public:
    explicit UiManagerLcdScreenState(UiManager& manager) : State(manager, UiManager::internal) {}
    void show() override;
};

// Board, head and relay versions, and live samples of a slow input and a fast channel of the head
// and of a board analog input: the head is polled five times a second, the values shown once a
// second.
class UiManagerDiagnosticScreenState : public UiManager::State {
public:
    explicit UiManagerDiagnosticScreenState(UiManager& manager);
    ~UiManagerDiagnosticScreenState() override;
    void show() override;
    void exit() override;
    void newReading() override;

    // The character after the first "A=" (or "B=") of the relay text; "?" without one.
    static wchar_t relayCharacter(const std::string& text, const char* label);

private:
    void requestSample();
    void selectSlowChannel(int channel);
    void selectFastChannel(int selection);
    void selectMuxChannel(int selection);
    void clearSums();

    int m_slowSum = 0;
    int m_fastSum = 0;
    int m_boardSum = 0;
    int m_sampleCount = 0;
    int m_samplesPerUpdate = 5;
    double m_slowAverageSum = 0;
    Timer m_sampleTimer;
    int m_slowChannel = 0;
    int m_fastChannel = 1;
    int m_muxChannel = 0;
};
