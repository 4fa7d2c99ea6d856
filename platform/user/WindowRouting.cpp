#include "platform/user/WindowRouting.h"

#include "platform/kernel/LastError.h"
#include "platform/user/ThreadQueue.h"

namespace platform::user {

// Windows come later; until then no window exists.
std::shared_ptr<ThreadQueue> queueOfWindow(HWND) { return nullptr; }

LRESULT dispatchToWindow(const MSG&) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
}

}  // namespace platform::user
