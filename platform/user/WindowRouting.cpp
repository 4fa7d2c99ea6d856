/*
 * Looks windows up by handle to find their queue or call their procedure.
 */
#include "platform/user/WindowRouting.h"

#include "platform/kernel/LastError.h"
#include "platform/user/WindowManager.h"

namespace platform::user {

std::shared_ptr<ThreadQueue> queueOfWindow(HWND window) {
    auto w = WindowManager::instance().find(window);
    return w ? w->queue : nullptr;
}

LRESULT dispatchToWindow(const MSG& message) {
    auto w = WindowManager::instance().find(message.hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Runs on the calling thread, outside the manager's lock; `w` keeps the window alive if the
    // procedure destroys it.
    return w->procedure(message.hwnd, message.message, message.wParam, message.lParam);
}

}  // namespace platform::user
