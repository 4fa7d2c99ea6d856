#include "meter/app/Brain.h"

#include "meter/core/FatalCheck.h"
#include "meter/core/StringManager.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/Threads.h"

namespace {

constexpr UINT firmwareErrorText = 10039;
constexpr UINT upgradingFirmwareText = 10107;

}  // namespace

Brain::Brain()
    : m_powerManager(this), m_amManager(*this), m_uiManager(this), m_pcCommsManager(this) {
    m_eventHandles.push_back(m_amManager.queueHandle());
    m_eventHandles.push_back(m_uiManager.readMessageEvent());
    m_eventHandles.push_back(m_pcCommsManager.readMessageEvent());
}

Brain::~Brain() = default;

void Brain::startTimer(std::uint64_t id, Callback callback, std::uint32_t intervalMs, bool repeat,
                       bool lazy) {
    m_scheduler.startTimer(id, std::move(callback), intervalMs, repeat, lazy);
}

void Brain::stopTimer(std::uint64_t id) { m_scheduler.stopTimer(id); }

void Brain::run(HANDLE stopEvent) {
    // The stop event goes behind the module queues, so that their indexes stay those the loop
    // dispatches on.
    std::vector<HANDLE> handles = m_eventHandles;
    if (stopEvent != nullptr) {
        handles.push_back(stopEvent);
    }
    const DWORD queues = static_cast<DWORD>(m_eventHandles.size());
    for (;;) {
        DWORD result = checkWin32Wait(
            WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE,
                                   m_scheduler.timeToWaitForNextTimer()),
            "WaitForMultipleObjects(m_eventHandles.size(), &m_eventHandles[0], FALSE, timeToWaitForNextTimer())",
            ".\\Brain", 111);
        if (result < queues) {
            m_amManager.processMessage();
            m_pcCommsManager.processMessage();
            m_uiManager.poll();
            m_scheduler.fireDueLazyTimers();
        } else if (result == WAIT_TIMEOUT) {
            m_scheduler.fireDueTimers();
        } else {
            return;  // the stop event
        }
    }
}

void Brain::firmwareError() { initializationMessage(StringManager::loadString(firmwareErrorText)); }

void Brain::firmwareUpgradeStarted() {
    initializationMessage(StringManager::loadString(upgradingFirmwareText));
}

// Until the measurement screen exists, the measurement starts as its entry will start it: once a
// measuring mode is published.
void Brain::headSettingsChanged() {
    if (m_amManager.headSettings().mode != nullptr && !m_measurementRunning) {
        m_amManager.startStream(true);
        m_measurementRunning = true;
    }
    m_uiManager.sensorChanged();
}

void Brain::diagnosticValuesReceived() { m_uiManager.newReading(); }

void Brain::newPulse(const HeadPulse&) {}

void Brain::newSample(const HeadSample&) {}

void Brain::newReading(const HeadReading&) {}

// The head's part of the application restart: a new sensor (or new head firmware) is taken up
// from a fresh power-up.
void Brain::sensorChanged() {
    m_amManager.stopStream();
    m_measurementRunning = false;
    m_amManager.setPcControlMode(false);
    m_amManager.powerOffAndOn();
    Sleep(500);
    m_amManager.restartHead();
}

void Brain::filterChanged() {}

void Brain::rangeChanged() {}

void Brain::passThroughReply(const std::string& text, std::int32_t port) {
    m_pcCommsManager.sendPassThroughReply(text, port);
}

void Brain::streamToHost(const std::string& text) { m_pcCommsManager.sendStream(text); }

void Brain::passThroughFailure(std::int32_t port) { m_pcCommsManager.sendAnalogModuleError(port); }

void Brain::initializationMessage(const std::wstring& text) {
    m_uiManager.initializationMessage(text);
}
