#pragma once

#include "meter/core/IdleEvent.h"
#include "meter/hostlink/PcCommsManagerOutInterface.h"

// The host-command manager. For now it has no host-link module: its queue handle never fires.
class PcCommsManager {
public:
    explicit PcCommsManager(PcCommsManagerOutInterface* out) : m_out(out) {}

    HANDLE readMessageEvent() const { return m_idle.get(); }
    void processMessage() {}

private:
    PcCommsManagerOutInterface* m_out;
    IdleEvent m_idle;
};
