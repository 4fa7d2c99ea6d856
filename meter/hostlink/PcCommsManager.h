#pragma once
// The host-command manager as the mediator calls it. For now it has no host-link module: its
// queue handle never fires and nothing reaches a host.

#include <cstdint>
#include <string>

#include "meter/core/IdleEvent.h"
#include "meter/hostlink/PcCommsManagerOutInterface.h"

class PcCommsManager {
public:
    explicit PcCommsManager(PcCommsManagerOutInterface& out) : m_out(out) {}

    // Signalled while host commands wait; the main loop waits on it.
    HANDLE readHandle() const { return m_idle.get(); }
    // Takes and carries out at most one waiting command.
    void processMessage() {}

    // Clears the host modes without telling anyone.
    void resetHostState() { m_eventReporting = false; }
    bool isEventReportingOn() const { return m_eventReporting; }
    void setEventReportingOn() { m_eventReporting = true; }
    // "*EVENT" to the host while event reporting is on.
    void reportEvent() {}
    // A streamed head line to the stream destination.
    void sendStream(const std::string&) {}
    // The head's answer to a relayed command, to the port that sent it.
    void sendPassThroughReply(const std::string&, std::uint32_t) {}
    // "?ANALOG MODULE ERROR" to the port.
    void sendAnalogModuleError(std::uint32_t) {}
    void setBaudRate(std::uint32_t) {}
    // 1 USB, 2 RS232.
    std::uint32_t streamDestination() const { return 1; }

private:
    PcCommsManagerOutInterface& m_out;
    IdleEvent m_idle;
    bool m_eventReporting = false;
};
