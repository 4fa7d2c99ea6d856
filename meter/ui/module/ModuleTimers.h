#pragma once
// The display module's own timers: thread timers without a window, each with the callback it
// runs. The module's wait loop offers every window message to `handle`, which takes the WM_TIMER
// messages of these timers. Timers repeat until killed. "UI" thread only.

#include <map>

#include <boost/function.hpp>

#include "platform/user/Messages.h"

namespace Ui {

class ModuleTimers {
public:
    ModuleTimers() = default;
    ~ModuleTimers();
    ModuleTimers(const ModuleTimers&) = delete;
    ModuleTimers& operator=(const ModuleTimers&) = delete;

    UINT_PTR set(UINT milliseconds, boost::function<void()> callback);
    // Forgets the timer (0 or 1 removed); the caller kills the system timer.
    std::size_t erase(UINT_PTR id);
    // Erases and kills.
    void cancel(UINT_PTR id);
    // Runs the callback of one of these timers' WM_TIMER; false for every other message.
    bool handle(const MSG& message);
    // Kills them all.
    void clear();

private:
    std::map<UINT_PTR, boost::function<void()>> m_timers;
};

}  // namespace Ui
