#pragma once

#include <string>

#include "meter/core/IdleEvent.h"
#include "meter/hostlink/PcCommsManagerOutInterface.h"

// The host-command manager. For now it has no host-link module: its queue handle never fires.
class PcCommsManager {
public:
    explicit PcCommsManager(PcCommsManagerOutInterface* out) : m_out(out) {}

    HANDLE readMessageEvent() const { return m_idle.get(); }
    void processMessage() {}

    // The head's answer to relayed host text, to the port that sent it.
    void sendPassThroughReply(const std::string&, int) {}
    // "?ANALOG MODULE ERROR" to the port.
    void sendAnalogModuleError(int) {}
    // One line of head data to the stream destination.
    void sendStream(const std::string&) {}

private:
    PcCommsManagerOutInterface* m_out;
    IdleEvent m_idle;
};
