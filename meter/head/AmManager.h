#pragma once

#include "meter/core/IdleEvent.h"
#include "meter/head/AmManagerEventInterface.h"

// The measurement manager. For now it has no head module: its queue handle never fires.
class AmManager {
public:
    explicit AmManager(AmManagerEventInterface* events) : m_events(events) {}

    HANDLE queueHandle() const { return m_idle.get(); }
    void processMessage() {}

private:
    AmManagerEventInterface* m_events;
    IdleEvent m_idle;
};
