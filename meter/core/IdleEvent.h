#pragma once
// A waitable handle that is never signalled: what a manager without a module queue yet gives the
// main loop to wait on.

#include "platform/kernel/Sync.h"
#include "platform/kernel/UniqueHandle.h"

class IdleEvent {
public:
    IdleEvent() : m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    HANDLE get() const { return m_event.get(); }

private:
    platform::UniqueHandle<> m_event;
};
