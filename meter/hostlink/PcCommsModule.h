#pragma once
// The host-link module as the command manager sees it: the queue of commands from the "PC" thread
// and the queue of replies to it. For now it has no thread and no ports, so no command arrives and
// replies wait unread until the module is destroyed.

#include <cstdint>
#include <memory>

#include "meter/core/MessageQueue.h"
#include "meter/hostlink/FromPcCommsModule.h"
#include "meter/hostlink/ToPcCommsModule.h"

class PcCommsModule {
public:
    PcCommsModule() = default;
    PcCommsModule(const PcCommsModule&) = delete;
    PcCommsModule& operator=(const PcCommsModule&) = delete;

    // Main thread: stamps the destination and queues the message for the "PC" thread.
    void send(std::unique_ptr<ToPcCommsModule::Message> message, std::uint32_t destination) {
        message->destination = destination;
        m_toModuleMessageQueue.putMessage(message);
    }
    HANDLE fromModuleQueueHandle() const { return m_fromModuleMessageQueue.readHandle(); }
    std::unique_ptr<FromPcCommsModule::Message> getMessage() {
        return m_fromModuleMessageQueue.getMessage();
    }

private:
    friend class PcCommsModuleTestPeer;
    // Tests of the manager alone set this before building it: the module then starts no thread.
    static inline bool s_threadless = false;

    MessageQueue<ToPcCommsModule::Message> m_toModuleMessageQueue;
    MessageQueue<FromPcCommsModule::Message> m_fromModuleMessageQueue;
};
