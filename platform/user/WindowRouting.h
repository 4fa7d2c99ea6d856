#pragma once
// What the message functions need of the window layer: which thread's queue a window belongs to,
// and how a message reaches its window procedure.

#include <memory>

#include "platform/user/Messages.h"

namespace platform::user {

class ThreadQueue;

// Null when the window does not exist.
std::shared_ptr<ThreadQueue> queueOfWindow(HWND window);
// Calls the window's procedure; 0 when the window does not exist.
LRESULT dispatchToWindow(const MSG& message);

}  // namespace platform::user
