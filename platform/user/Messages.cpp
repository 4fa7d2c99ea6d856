/*
 * Implements the message calls on top of each thread's ThreadQueue: posting, sending, retrieving,
 * dispatching, waiting and timers. Posts go into the target's queue and return at once, while a
 * send to another thread blocks until that thread has served it or the deadline passes. Blocking
 * paths call serveSent in their loops, so a waiting thread still answers messages sent to it.
 * GetMessageW alternates peek with waitWithTimers, which MsgWaitForMultipleObjectsEx also uses
 * beside kernel handles. Deadlines and message times come from the kernel's clock source.
 */
#include "platform/user/Messages.h"
#include "platform/user/SentMessages.h"

#include <algorithm>
#include <vector>

#include "platform/kernel/Apc.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Threads.h"
#include "platform/user/ThreadQueue.h"
#include "platform/user/WindowRouting.h"

using namespace platform;
using platform::user::ThreadQueue;

namespace {

// Keeps the low 32 bits of the clock, so message times wrap to 0 after about 49.7 days.
DWORD tickNow() { return static_cast<DWORD>(kernel::clockSource().nowMs()); }

// Waits for the objects (the queue last) with a time-out; a timer of the queue that falls due
// ends the wait as a message would.
DWORD waitWithTimers(const std::vector<std::shared_ptr<kernel::Waitable>>& objects,
                     ThreadQueue& queue, DWORD timeoutMs) {
    // While the thread waits here, other threads can tell whether it is idle.
    queue.beginWait(objects);
    // Pairs beginWait with endWait on every way out of the loop below, including an exception.
    struct EndWait {
        ThreadQueue& queue;
        ~EndWait() { queue.endWait(); }
    } endWait{queue};
    auto& clock = kernel::clockSource();
    const std::uint64_t start = clock.nowMs();
    // UINT64_MAX stands for "no deadline" and sorts after every real time, so the std::min with
    // the next timer needs no special case.
    const std::uint64_t deadline = timeoutMs == INFINITE ? UINT64_MAX : start + timeoutMs;
    for (;;) {
        queue.serveSent();
        // Recomputed on each round, because serving sent messages may take time or change the
        // timers. With start 1000, a time-out of 500 and a timer due at 1200, the deadline is 1500
        // but this round waits only 200 ms.
        std::uint64_t until = std::min(deadline, queue.nextTimerDue().value_or(UINT64_MAX));
        const std::uint64_t now = clock.nowMs();
        DWORD wait = INFINITE;
        if (until != UINT64_MAX) {
            // A moment already past gives 0, which polls instead of underflowing. The cap of
            // INFINITE - 1 keeps a long finite wait from being taken for an endless one; the loop
            // then waits out the rest.
            wait = static_cast<DWORD>(std::min<std::uint64_t>(until > now ? until - now : 0, INFINITE - 1));
        }
        DWORD result = kernel::waitForObjects(objects, false, wait);
        if (result == objects.size() - 1) {
            // Messages sent to the thread are served inside the wait; only what the caller can
            // retrieve ends it.
            queue.serveSent();
            // The lock is taken only after serveSent returns, so this function does not hold it
            // while sent messages are handled. hasRetrievableLocked needs it held.
            std::lock_guard lock(kernel::waitLock());
            if (!queue.hasRetrievableLocked()) {
                continue;
            }
            return result;
        }
        if (result != WAIT_TIMEOUT) {
            return result;
        }
        // A time-out before the deadline means a timer cut the wait short, so the loop goes round
        // again; only the caller's own deadline is reported as WAIT_TIMEOUT.
        if (clock.nowMs() >= deadline) {
            return WAIT_TIMEOUT;
        }
    }
}

}  // namespace

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    auto queue = ThreadQueue::find(threadId);
    if (!queue) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    queue->post(MSG{nullptr, message, wParam, lParam, tickNow(), {0, 0}});
    return TRUE;
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == nullptr) {
        // ThreadQueue::current() is the caller's own queue, so this branch has no missing target
        // to report.
        ThreadQueue::current()->post(MSG{nullptr, message, wParam, lParam, tickNow(), {0, 0}});
        return TRUE;
    }
    auto queue = user::queueOfWindow(window);
    if (!queue) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    queue->post(MSG{window, message, wParam, lParam, tickNow(), {0, 0}});
    return TRUE;
}

namespace platform::user {

namespace {

// Waits, up to the deadline (on the clock source), for another thread to serve a message sent to
// it, serving meanwhile what others send to this thread.
bool awaitServed(ThreadQueue& own, const user::SentMessage& pending, std::uint64_t deadline) {
    // The order matters: index 0 is the reply, index 1 wakes this thread to serve a message sent
    // to it. Without the second, two threads sending to each other would both block.
    const std::vector<std::shared_ptr<kernel::Waitable>> objects{pending.done, own.sentSignal()};
    auto& clock = kernel::clockSource();
    for (;;) {
        own.serveSent();
        const std::uint64_t now = clock.nowMs();
        // Tested before each wait, so a time-out of 0 fails here without blocking. Giving up does
        // not withdraw the message from the target.
        if (now >= deadline) {
            SetLastError(ERROR_TIMEOUT);
            return false;
        }
        const DWORD wait = deadline == UINT64_MAX ? INFINITE
                                                  : static_cast<DWORD>(std::min<std::uint64_t>(deadline - now, INFINITE - 1));
        // Any outcome other than index 0 goes back to serve sent messages and test the deadline
        // again.
        if (kernel::waitForObjects(objects, false, wait) == 0) return true;
    }
}

// Turns a relative time-out into one fixed end time, so repeated waits in awaitServed share a
// single budget instead of starting afresh.
std::uint64_t deadlineAfter(DWORD timeoutMs) {
    return timeoutMs == INFINITE ? UINT64_MAX : kernel::clockSource().nowMs() + timeoutMs;
}

}  // namespace

// Returns false with the last error set when the window has no queue, the target refuses the
// message or the time runs out; *result is then left untouched. A null result means the caller
// does not want the answer.
bool sendMessageFor(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs,
                    std::shared_ptr<const void> payload, LRESULT* result) {
    auto target = user::queueOfWindow(window);
    if (!target) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    auto own = ThreadQueue::current();
    const MSG sent{window, message, wParam, lParam, tickNow(), {0, 0}};
    // A thread cannot wait for itself, so its own windows are called directly; the time-out and
    // the payload play no part on this path.
    if (target == own) {
        LRESULT answer = user::dispatchToWindow(sent);
        if (result) *result = answer;
        return true;
    }
    auto pending = std::make_shared<user::SentMessage>();
    pending->message = sent;
    pending->payload = std::move(payload);
    if (!target->send(pending)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    // While it waits for the reply the thread serves what others send to it.
    if (!awaitServed(*own, *pending, deadlineAfter(timeoutMs))) return false;
    if (result) *result = pending->result;
    return true;
}

// Sends to neighbouring windows of one thread as a group and finishes each group before starting
// the next. Failures are not reported to the caller, and a group that fails does not stop later
// ones.
void sendMessageToEach(const std::vector<HWND>& windows, UINT message, WPARAM wParam, LPARAM lParam,
                       DWORD timeoutMs, const std::shared_ptr<const void>& payload) {
    auto own = ThreadQueue::current();
    for (std::size_t first = 0; first < windows.size();) {
        auto target = user::queueOfWindow(windows[first]);
        // Only adjacent windows are grouped: with A1, A2, B1, A3 on threads A and B the groups are
        // {A1, A2}, {B1} and {A3}. Callers get the fewest waits by keeping a thread's windows
        // together.
        std::size_t end = first + 1;
        while (end < windows.size() && user::queueOfWindow(windows[end]) == target) ++end;
        // Windows without a queue and windows of this thread have nothing to wait for, so they go
        // one by one through sendMessageFor.
        if (!target || target == own) {
            for (std::size_t n = first; n < end; ++n) {
                sendMessageFor(windows[n], message, wParam, lParam, timeoutMs, payload, nullptr);
            }
            first = end;
            continue;
        }
        // The windows of one thread get their messages together: the thread serves them in one go.
        const std::uint64_t deadline = deadlineAfter(timeoutMs);
        std::vector<std::shared_ptr<user::SentMessage>> pending;
        for (std::size_t n = first; n < end; ++n) {
            auto sent = std::make_shared<user::SentMessage>();
            sent->message = MSG{windows[n], message, wParam, lParam, tickNow(), {0, 0}};
            sent->payload = payload;
            // A refusal ends the queuing for this group, but the messages already accepted are
            // still awaited below.
            if (!target->send(sent)) break;
            pending.push_back(std::move(sent));
        }
        for (const auto& sent : pending) {
            // The deadline covers the whole group: three windows with a time-out of 5000 wait 5000
            // ms together, not 15000. Once it has passed, waiting for the rest would fail at once.
            if (!awaitServed(*own, *sent, deadline)) break;
        }
        first = end;
    }
}

}  // namespace platform::user

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // A failed send and a window procedure that answers 0 both return 0; the last error is set
    // only by the failure.
    return user::sendMessageFor(window, message, wParam, lParam, INFINITE, nullptr, &result) ? result : 0;
}

void PostQuitMessage(int exitCode) { ThreadQueue::current()->postQuit(exitCode); }

BOOL PeekMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeOptions) {
    MSG found{};
    // Sent messages are served before looking for posted ones, so a thread that only polls still
    // answers its senders.
    ThreadQueue::current()->serveSent();
    if (!ThreadQueue::current()->peek(found, window, filterMin, filterMax,
                                      (removeOptions & PM_REMOVE) != 0)) {
        return FALSE;
    }
    // With a null message and PM_REMOVE the message is still taken from the queue, and the caller
    // learns only that there was one.
    if (message) *message = found;
    return TRUE;
}

BOOL GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax) {
    if (!message) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // The value -1 is a filter for thread messages, not a window, so it must skip the lookup that
    // would reject it.
    if (window != nullptr && window != reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)) &&
        !user::queueOfWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    auto queue = ThreadQueue::current();
    // The queue is the only object and therefore also the last, as waitWithTimers expects.
    const std::vector<std::shared_ptr<kernel::Waitable>> objects{queue};
    queue->serveSent();
    while (!queue->peek(*message, window, filterMin, filterMax, true)) {
        waitWithTimers(objects, *queue, INFINITE);
    }
    return message->message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageW(const MSG* message) {
    if (!message) {
        return 0;
    }
    // A timer with a function carries its address in lParam and bypasses the window procedure, so
    // it works without a window. The function gets the time of the dispatch, not the time stored
    // in the message.
    if (message->message == WM_TIMER && message->lParam != 0) {
        auto function = reinterpret_cast<TIMERPROC>(message->lParam);
        function(message->hwnd, WM_TIMER, message->wParam, tickNow());
        return 0;
    }
    if (message->hwnd == nullptr) {
        return 0;
    }
    return user::dispatchToWindow(*message);
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds,
                                  DWORD wakeMask, DWORD flags) {
    // The queue needs a slot of its own, hence >= rather than >: with the platform's limit of 64,
    // at most 63 handles are accepted.
    if (count >= MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles) || (flags & MWMO_WAITALL)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<kernel::Waitable>> objects;
    objects.reserve(count + 1);
    for (DWORD i = 0; i < count; ++i) {
        // The shared pointers hold the objects for the length of the wait. One bad handle fails
        // the call before anything is waited on.
        auto object = kernel::lookupHandleAs<kernel::Waitable>(handles[i]);
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(object));
    }
    auto queue = ThreadQueue::current();
    const bool alertable = (flags & MWMO_ALERTABLE) != 0;
    // With an empty mask the queue is not among the objects, so messages cannot end the wait.
    if (wakeMask == 0) {
        return alertable ? kernel::waitAlertable(objects, milliseconds)
                         : kernel::waitForObjects(objects, false, milliseconds);
    }
    // Added after the handles, so the queue answers as index count: with two handles it is index
    // 2.
    objects.push_back(queue);
    if (!alertable) {
        return waitWithTimers(objects, *queue, milliseconds);
    }
    // Completion routines run first; the message queue keeps its index after the handles.
    auto apcs = kernel::ApcQueue::current();
    // Routines already pending end the call without any wait.
    if (apcs->runPending()) {
        return WAIT_IO_COMPLETION;
    }
    objects.push_back(apcs);
    const DWORD result = waitWithTimers(objects, *queue, milliseconds);
    if (result == WAIT_OBJECT_0 + count + 1) {
        apcs->runPending();
        return WAIT_IO_COMPLETION;
    }
    return result;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                DWORD milliseconds, DWORD wakeMask) {
    return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wakeMask,
                                       waitAll ? MWMO_WAITALL : 0);
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC function) {
    std::shared_ptr<ThreadQueue> queue;
    if (window == nullptr) {
        queue = ThreadQueue::current();
    } else {
        queue = user::queueOfWindow(window);
        // A window's timer can be set only from the thread that owns the window; otherwise the
        // call returns 0.
        if (!queue || queue != ThreadQueue::current()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
    }
    return queue->setTimer(window, id, elapse, function);
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    std::shared_ptr<ThreadQueue> queue =
        window == nullptr ? ThreadQueue::current() : user::queueOfWindow(window);
    // An unknown window and an unknown timer id give the same error.
    if (!queue || !queue->killTimer(window, id)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}
