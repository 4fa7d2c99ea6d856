#pragma once
// The mediator of the meter program. It lives on the main thread for the whole run, owns every
// manager by value, serves the timers, and is the only object through which the managers reach
// each other: they report through the interfaces Brain implements and never hold pointers to one
// another.

#include <cstdint>
#include <string>
#include <vector>

#include "meter/core/PowerManager.h"
#include "meter/core/TimerScheduler.h"
#include "meter/head/AmManager.h"
#include "meter/hostlink/PcCommsManager.h"
#include "meter/screens/UiManager.h"

class Brain : public AmManagerEventInterface,
              public UiManagerOutInterface,
              public PcCommsManagerOutInterface,
              public PowerManagerOutInterface {
public:
    Brain();
    ~Brain();
    Brain(const Brain&) = delete;
    Brain& operator=(const Brain&) = delete;

    // The wait loop: sleeps until a module queue has a message or the nearest timer falls due.
    // The instrument's loop never ends; given a stop event, it returns once that is signalled
    // (the program's orderly exit, and tests).
    void run(HANDLE stopEvent = nullptr);

    void startTimer(std::uint64_t id, Callback callback, std::uint32_t intervalMs, bool repeat,
                    bool lazy) override;
    void stopTimer(std::uint64_t id) override;

    // PowerManagerOutInterface: the screens read the new level back.
    void batteryStateChanged() override {}

private:
    // AmManagerEventInterface.
    void firmwareError() override;
    void firmwareUpgradeStarted() override;
    void headSettingsChanged() override;
    void diagnosticValuesReceived() override;
    void newPulse(const HeadPulse& pulse) override;
    void newSample(const HeadSample& sample) override;
    void newReading(const HeadReading& reading) override;
    void sensorChanged() override;
    void filterChanged() override;
    void rangeChanged() override;
    void passThroughReply(const std::string& text, std::int32_t port) override;
    void streamToHost(const std::string& text) override;
    void passThroughFailure(std::int32_t port) override;
    void initializationMessage(const std::wstring& text) override;

    TimerScheduler m_scheduler;
    std::vector<HANDLE> m_eventHandles;
    PowerManager m_powerManager;
    AmManager m_amManager;
    UiManager m_uiManager;
    PcCommsManager m_pcCommsManager;
    // Until the measurement screen starts and stops the measurement itself.
    bool m_measurementRunning = false;
};
