#pragma once

#include "meter/core/IdleEvent.h"
#include "meter/screens/UiManagerOutInterface.h"

// The screen-state machine. For now it has no display module: its queue handle never fires.
class UiManager {
public:
    explicit UiManager(UiManagerOutInterface* out) : m_out(out) {}

    HANDLE readMessageEvent() const { return m_idle.get(); }
    void poll() {}

private:
    UiManagerOutInterface* m_out;
    IdleEvent m_idle;
};
