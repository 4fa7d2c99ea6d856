/*
 * Keeps the pending messages of each thread and lets other threads add to them. A registry finds a
 * queue by thread id. Posted messages, quit, paint marks and timers are stored under the kernel's
 * wait lock and read by peek, while sent messages wait in a list of their own that serveSent
 * empties. The same lock guards the record of what a thread waits for, from which idleness is
 * judged.
 */
#include "platform/user/ThreadQueue.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/kernel/Clock.h"
#include "platform/kernel/Threads.h"
#include "platform/kernel/Time.h"
#include "platform/user/WindowRouting.h"

namespace platform::user {

namespace {

HWND const threadMessagesOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

struct Registry {
    std::mutex mutex;
    std::map<DWORD, std::shared_ptr<ThreadQueue>> queues;
};

// Never destroyed: a thread that ends while the process exits still unregisters its queue from
// here (its thread-local owner goes after the thread has reported its end).
Registry& registry() {
    static Registry* const instance = new Registry;
    return *instance;
}

// Unregisters the thread's queue when the thread ends, so that posts to it fail from then on.
struct CurrentQueue {
    std::shared_ptr<ThreadQueue> queue;
    ~CurrentQueue() { release(); }
    // Closing comes first, so that a sender already holding the queue from find() is refused or
    // completed, not left waiting. The pointer is reset at the end, so the destructor does nothing
    // after releaseCurrent.
    void release() {
        if (queue) {
            queue->closeForRelease();
            auto& r = registry();
            std::lock_guard lock(r.mutex);
            r.queues.erase(queue->threadId());
            queue.reset();
        }
    }
};

thread_local CurrentQueue t_current;

std::uint64_t nowMs() { return kernel::clockSource().nowMs(); }

}  // namespace

std::shared_ptr<ThreadQueue> ThreadQueue::current() {
    if (!t_current.queue) {
        auto queue = std::make_shared<ThreadQueue>(GetCurrentThreadId());
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        r.queues[queue->threadId()] = queue;
        t_current.queue = std::move(queue);
    }
    return t_current.queue;
}

void ThreadQueue::releaseCurrent() { t_current.release(); }

std::shared_ptr<ThreadQueue> ThreadQueue::find(DWORD threadId) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.queues.find(threadId);
    return it == r.queues.end() ? nullptr : it->second;
}

bool ThreadQueue::send(std::shared_ptr<SentMessage> message) {
    std::lock_guard lock(kernel::waitLock());
    // closeForRelease sets m_closed under this same lock, so a message is either refused here or
    // completed there.
    if (m_closed) {
        return false;
    }
    m_sent.push_back(std::move(message));
    m_sentSignal->setSignalledLocked(true);
    wakeWaiters();
    return true;
}

void ThreadQueue::serveSent() {
    for (;;) {
        std::shared_ptr<SentMessage> next;
        {
            std::lock_guard lock(kernel::waitLock());
            if (m_sent.empty()) {
                return;
            }
            // Taken off the list before dispatch, so a window procedure that itself serves sent
            // messages goes on with the next one and does not run this one twice.
            next = std::move(m_sent.front());
            m_sent.pop_front();
            if (m_sent.empty()) {
                m_sentSignal->setSignalledLocked(false);
            }
        }
        // Runs without the wait lock, as the procedure may post or send, which takes it. The
        // result is stored before done is signalled because the sender reads it on waking.
        next->result = dispatchToWindow(next->message);
        next->done->setSignalled(true);
    }
}

void ThreadQueue::closeForRelease() {
    std::deque<std::shared_ptr<SentMessage>> pending;
    {
        std::lock_guard lock(kernel::waitLock());
        m_closed = true;
        pending.swap(m_sent);
        m_sentSignal->setSignalledLocked(false);
    }
    // Senders to an ended thread get 0, as for a window that no longer exists.
    for (auto& message : pending) {
        message->done->setSignalled(true);
    }
}

// No filter applies here, so the queue can be signalled while a filtered peek finds nothing.
bool ThreadQueue::hasRetrievableLocked() const {
    if (!m_posted.empty() || m_quitCode || !m_paintWindows.empty()) {
        return true;
    }
    auto next = m_timers.nextDue();
    return next && *next <= nowMs();
}

void ThreadQueue::post(const MSG& message) {
    std::lock_guard lock(kernel::waitLock());
    m_posted.push_back(message);
    wakeWaiters();
}

void ThreadQueue::postQuit(int exitCode) {
    std::lock_guard lock(kernel::waitLock());
    m_quitCode = exitCode;
    wakeWaiters();
}

void ThreadQueue::setNeedsPaint(HWND window, bool needsPaint) {
    std::lock_guard lock(kernel::waitLock());
    auto it = std::find(m_paintWindows.begin(), m_paintWindows.end(), window);
    // A window is listed at most once, and peek offers paints in list order.
    if (needsPaint && it == m_paintWindows.end()) {
        m_paintWindows.push_back(window);
        wakeWaiters();
    } else if (!needsPaint && it != m_paintWindows.end()) {
        m_paintWindows.erase(it);
    }
}

bool ThreadQueue::passes(const MSG& message, HWND window, UINT filterMin, UINT filterMax) {
    if (window == threadMessagesOnly ? message.hwnd != nullptr
                                     : (window != nullptr && message.hwnd != window)) {
        return false;
    }
    // The range is inclusive, and 0 with 0 turns it off: 0 to 5 passes message 5 but not 6.
    return (filterMin == 0 && filterMax == 0) ||
           (message.message >= filterMin && message.message <= filterMax);
}

// Posted messages are tried first, then quit, paint and timers; the last three are not stored as
// messages but built here from the queue's state.
bool ThreadQueue::peek(MSG& message, HWND window, UINT filterMin, UINT filterMax, bool remove) {
    std::lock_guard lock(kernel::waitLock());
    for (auto it = m_posted.begin(); it != m_posted.end(); ++it) {
        if (passes(*it, window, filterMin, filterMax)) {
            message = *it;
            if (remove) m_posted.erase(it);
            return true;
        }
    }
    const std::uint64_t now = nowMs();
    const DWORD tick = static_cast<DWORD>(now);
    if (m_quitCode) {
        MSG quit{nullptr, WM_QUIT, static_cast<WPARAM>(*m_quitCode), 0, tick, {0, 0}};
        // Only the message range is tested, so quit arrives whichever window the caller filters
        // for.
        if ((filterMin == 0 && filterMax == 0) || (WM_QUIT >= filterMin && WM_QUIT <= filterMax)) {
            message = quit;
            if (remove) m_quitCode.reset();
            return true;
        }
    }
    for (HWND paintWindow : m_paintWindows) {
        MSG paint{paintWindow, WM_PAINT, 0, 0, tick, {0, 0}};
        if (passes(paint, window, filterMin, filterMax)) {
            // Stays until the window's update region is validated.
            message = paint;
            return true;
        }
    }
    // One candidate is enough: every timer yields WM_TIMER, so a range that rejects the earliest
    // would reject the others too.
    if (const auto* timer = m_timers.due(now, window == threadMessagesOnly ? nullptr : window,
                                         window == threadMessagesOnly)) {
        MSG tickMessage{timer->window, WM_TIMER, timer->id,
                        reinterpret_cast<LPARAM>(timer->function), tick, {0, 0}};
        if (passes(tickMessage, window, filterMin, filterMax)) {
            message = tickMessage;
            // The next period counts from now, so missed ticks merge: a 100 ms timer due at 1000
            // and taken at 1350 gives one message and is next due at 1450.
            if (remove) m_timers.restart(timer->window, timer->id, now);
            return true;
        }
    }
    return false;
}

UINT_PTR ThreadQueue::setTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC function) {
    std::lock_guard lock(kernel::waitLock());
    // A thread timer keeps the given id only if that id is already running, and is then replaced.
    // Otherwise it gets a new id, and the caller needs the returned one to kill it.
    if (window == nullptr && (id == 0 || !m_timers.contains(nullptr, id))) {
        id = ThreadTimers::newThreadTimerId();
    }
    return m_timers.set(window, id, elapse, function, nowMs());
}

bool ThreadQueue::killTimer(HWND window, UINT_PTR id) {
    std::lock_guard lock(kernel::waitLock());
    return m_timers.kill(window, id);
}

// Messages in m_sent stay, so that serveSent still completes their senders.
void ThreadQueue::forgetWindow(HWND window) {
    std::lock_guard lock(kernel::waitLock());
    std::erase_if(m_posted, [&](const MSG& m) { return m.hwnd == window; });
    std::erase(m_paintWindows, window);
    m_timers.killAll(window);
}

std::optional<std::uint64_t> ThreadQueue::nextTimerDue() const {
    std::lock_guard lock(kernel::waitLock());
    return m_timers.nextDue();
}

void ThreadQueue::beginWait(std::vector<std::shared_ptr<kernel::Waitable>> objects) {
    std::lock_guard lock(kernel::waitLock());
    m_waitObjects = std::move(objects);
    m_waiting = true;
    idleChanged().notify_all();
}

void ThreadQueue::endWait() {
    std::lock_guard lock(kernel::waitLock());
    m_waiting = false;
    m_waitObjects.clear();
}

bool ThreadQueue::isIdleLocked() const {
    if (!m_waiting) {
        return false;
    }
    // Messages are seen only through the queue's own isSignalled, so the queue must be among the
    // objects passed to beginWait.
    return std::none_of(m_waitObjects.begin(), m_waitObjects.end(),
                        [](const std::shared_ptr<kernel::Waitable>& object) { return object->isSignalled(); });
}

std::condition_variable_any& ThreadQueue::idleChanged() {
    static std::condition_variable_any* const changed = new std::condition_variable_any;
    return *changed;
}

bool waitForThreadIdle(DWORD threadId, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(kernel::waitLock());
    for (;;) {
        // Looked up afresh on each round, since the thread may make or drop its queue meanwhile.
        // find takes the registry's mutex while the wait lock is held, so code holding that mutex
        // must not ask for the wait lock.
        const std::shared_ptr<ThreadQueue> queue = ThreadQueue::find(threadId);
        if (queue && queue->isIdleLocked()) {
            return true;
        }
        if (ThreadQueue::idleChanged().wait_until(lock, deadline) == std::cv_status::timeout) {
            const std::shared_ptr<ThreadQueue> last = ThreadQueue::find(threadId);
            return last && last->isIdleLocked();
        }
    }
}

// Sent messages count although peek does not return them: the owner has to wake to serve them.
bool ThreadQueue::isSignalled() const { return !m_sent.empty() || hasRetrievableLocked(); }

}  // namespace platform::user
