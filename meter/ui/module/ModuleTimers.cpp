/*
 * Keeps a map from system timer ids to callbacks beside SetTimer and KillTimer, and turns a
 * windowless WM_TIMER into a call of the matching callback.
 */
#include "meter/ui/module/ModuleTimers.h"

namespace Ui {

ModuleTimers::~ModuleTimers() {
    clear();
}

UINT_PTR ModuleTimers::set(UINT milliseconds, boost::function<void()> callback) {
    const UINT_PTR id = SetTimer(nullptr, 0, milliseconds, nullptr);
    m_timers[id] = std::move(callback);
    return id;
}

std::size_t ModuleTimers::erase(UINT_PTR id) {
    return m_timers.erase(id);
}

void ModuleTimers::cancel(UINT_PTR id) {
    erase(id);
    KillTimer(nullptr, id);
}

bool ModuleTimers::handle(const MSG& message) {
    if (message.message != WM_TIMER || message.hwnd != nullptr) {
        return false;
    }
    const auto found = m_timers.find(message.wParam);
    // KillTimer leaves a WM_TIMER that is already queued, so a message may still arrive for a
    // timer that was erased.
    if (found == m_timers.end()) {
        return false;
    }
    // A copy: the callback may erase its own timer.
    const boost::function<void()> callback = found->second;
    callback();
    return true;
}

void ModuleTimers::clear() {
    for (const auto& [id, callback] : m_timers) {
        KillTimer(nullptr, id);
    }
    m_timers.clear();
}

}  // namespace Ui
