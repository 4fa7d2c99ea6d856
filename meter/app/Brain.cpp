#include "meter/app/Brain.h"

#include "meter/core/FatalCheck.h"
#include "platform/kernel/Sync.h"

Brain::Brain()
    : m_powerManager(this), m_amManager(this), m_uiManager(this), m_pcCommsManager(this) {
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
