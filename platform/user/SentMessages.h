#pragma once
// Messages sent to windows (SendMessageW), across threads too, and the list of the process's
// windows. A thread serves the messages sent to it whenever it looks at or waits for its queue
// (GetMessageW, PeekMessageW, MsgWaitForMultipleObjectsEx) and while it waits in a send of its
// own, so two threads that send to each other never deadlock.

#include <memory>
#include <vector>

#include "platform/user/Windows.h"

// Runs the window's procedure and returns its result. For a window of another thread the message
// waits until that thread serves it. 0 when the window does not exist or its thread has ended.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Every window of the process (all are top-level here), top of the z-order first.
using WNDENUMPROC = BOOL (*)(HWND window, LPARAM lParam);
BOOL EnumWindows(WNDENUMPROC function, LPARAM lParam);

// SetWindowLongPtrW with this index replaces the window's procedure (subclassing).
constexpr int GWLP_WNDPROC = -4;

namespace platform::user {

// SendMessageW with a bound on the wait (on the clock source) and a payload that the message keeps
// alive until it is served. False (ERROR_TIMEOUT) when the bound passed first, or (with
// ERROR_INVALID_WINDOW_HANDLE) when the window does not exist.
bool sendMessageFor(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs,
                    std::shared_ptr<const void> payload, LRESULT* result);

// A broadcast: sendMessageFor to each window in turn, each bounded by the time-out, the results
// left aside. Neighbouring windows of one thread get their messages queued together, so that the
// thread serves them in one go, in the same order, rather than waking once for each.
void sendMessageToEach(const std::vector<HWND>& windows, UINT message, WPARAM wParam, LPARAM lParam,
                       DWORD timeoutMs, const std::shared_ptr<const void>& payload);

}  // namespace platform::user
