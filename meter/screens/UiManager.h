#pragma once

#include <string>

#include "meter/core/IdleEvent.h"
#include "meter/screens/UiManagerOutInterface.h"

// The screen-state machine. For now it has no display module: its queue handle never fires.
class UiManager {
public:
    explicit UiManager(UiManagerOutInterface* out) : m_out(out) {}

    HANDLE readMessageEvent() const { return m_idle.get(); }
    void poll() {}

    // The current screen re-reads what it shows.
    void newReading() {}
    void sensorChanged() {}
    // Only the start-up screen shows it.
    void initializationMessage(const std::wstring&) {}

private:
    UiManagerOutInterface* m_out;
    IdleEvent m_idle;
};
