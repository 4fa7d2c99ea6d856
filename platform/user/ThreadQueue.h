#pragma once
// The message queue of one thread (see Messages.h for the rules it keeps). It is a waitable
// object: signalled while a message can be retrieved, so a post, an invalidation or a due timer
// wakes the owner from its wait at once. Every field is guarded by the kernel's wait lock, which
// the wait machinery holds when it asks isSignalled.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "platform/kernel/KernelObject.h"
#include "platform/user/Messages.h"
#include "platform/user/ThreadTimers.h"

namespace platform::user {

// A message sent to a window of another thread: the sender waits for `done` and then reads
// `result`.
struct SentMessage {
    MSG message{};
    LRESULT result = 0;
    std::shared_ptr<kernel::StateWaitable> done = std::make_shared<kernel::StateWaitable>();
    // What lParam points to, kept while the message waits (a sender that stops waiting may free
    // its own copy).
    std::shared_ptr<const void> payload;
};

class ThreadQueue final : public kernel::Waitable {
public:
    explicit ThreadQueue(DWORD threadId) : m_threadId(threadId) {}

    // The calling thread's queue, made on first use and dropped when the thread ends.
    static std::shared_ptr<ThreadQueue> current();
    // The queue of a thread, or null when the thread has none (yet, or any more).
    static std::shared_ptr<ThreadQueue> find(DWORD threadId);
    // Drops the calling thread's queue now rather than when the thread's storage goes, which
    // comes after its handle is signalled: a thread about to end calls it, so that posts to it
    // fail from the moment anyone can see it ended.
    static void releaseCurrent();
    // The owner thread ends: pending and later sends complete with 0.
    void closeForRelease();

    DWORD threadId() const { return m_threadId; }

    // Any thread: queues a sent message for the owner to serve; false when the owner has ended.
    bool send(std::shared_ptr<SentMessage> message);
    // Owner thread: runs the window procedures of every message sent to it so far, one after
    // another, and completes each send. A thread serves its sent messages whenever it looks at or
    // waits for its queue, and while it waits in a send of its own, so two threads that send to
    // each other never deadlock.
    void serveSent();
    // Signalled while sent messages wait to be served.
    std::shared_ptr<kernel::StateWaitable> sentSignal() const { return m_sentSignal; }
    // Posted messages, paint or a due timer (sent messages left aside); with waitLock() held.
    bool hasRetrievableLocked() const;

    // Any thread.
    void post(const MSG& message);
    void postQuit(int exitCode);
    // The window layer reports whether a window of this thread has a non-empty update region.
    void setNeedsPaint(HWND window, bool needsPaint);

    // Owner thread. `window` filter: null = all, (HWND)-1 = thread messages only.
    bool peek(MSG& message, HWND window, UINT filterMin, UINT filterMax, bool remove);
    UINT_PTR setTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC function);
    bool killTimer(HWND window, UINT_PTR id);
    // A destroyed window leaves nothing behind: its posted messages, timers and paint go.
    void forgetWindow(HWND window);
    // Clock time at which the next timer is due, if any.
    std::optional<std::uint64_t> nextTimerDue() const;

    bool isSignalled() const override;

    // Owner thread: the thread waits for `objects` (its queue among them) until endWait. The
    // objects are kept so that other threads can tell whether the thread is idle.
    void beginWait(std::vector<std::shared_ptr<kernel::Waitable>> objects);
    void endWait();
    // With waitLock() held: the owner waits and nothing it waits for can be taken (no message,
    // paint or due timer, no object signalled).
    bool isIdleLocked() const;
    // Notified, under waitLock(), whenever a thread begins a wait.
    static std::condition_variable_any& idleChanged();

private:
    static bool passes(const MSG& message, HWND window, UINT filterMin, UINT filterMax);

    const DWORD m_threadId;
    std::deque<MSG> m_posted;
    std::optional<int> m_quitCode;
    std::vector<HWND> m_paintWindows;
    ThreadTimers m_timers;
    std::vector<std::shared_ptr<kernel::Waitable>> m_waitObjects;
    bool m_waiting = false;
    std::deque<std::shared_ptr<SentMessage>> m_sent;
    std::shared_ptr<kernel::StateWaitable> m_sentSignal = std::make_shared<kernel::StateWaitable>();
    // Set when the owner thread ends: sends fail from then on.
    bool m_closed = false;
};

// Blocks, on real time, until the thread waits in MsgWaitForMultipleObjectsEx or GetMessageW with
// nothing to take: no posted message, paint or due timer in its queue, and none of the other
// objects it waits for signalled. Tests use it to know that a thread has done all it was given.
// False when the time-out passes first.
bool waitForThreadIdle(DWORD threadId, std::chrono::milliseconds timeout);

}  // namespace platform::user
