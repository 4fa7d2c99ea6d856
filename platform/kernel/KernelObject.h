#pragma once
// The object model behind HANDLE: every handle names one kernel object; waitable objects share
// one wait machinery. Platform code (drivers, window queues, timers) derives its own objects from
// these classes; the system's code sees only HANDLE and the calls.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "platform/kernel/WinTypes.h"

namespace platform::kernel {

class KernelObject {
public:
    KernelObject() = default;
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;
    virtual ~KernelObject() = default;

    // Called when one handle naming this object is closed (the object lives on while other
    // handles or owners keep it).
    virtual void onHandleClosed() {}
};

class WaitLock;
class WakeDescriptor;

// A thread's place to sleep in a wait: a futex word that a waker sets, with the wait lock held,
// before it wakes the thread. A thread waits on one thing at a time, so each has one. A wait on
// objects with descriptors (see Waitable::descriptor) sleeps in poll(2) on them instead, beside
// an eventfd of the thread's own through which the wakes of the process reach it.
class Waiter {
public:
    // The calling thread's.
    static Waiter& current();

    // With the wait lock held, before the lock is released to sleep: not woken yet.
    void arm() { m_word.store(armed, std::memory_order_relaxed); }
    // With the wait lock held: marks the waiter woken; a sleeping one is woken when the lock is
    // released, so that it never wakes to a lock still held by the thread that woke it.
    void wake();
    // With the wait lock held: the descriptors whose input also ends the coming sleeps (none when
    // empty). They are read when a sleep begins; the span must outlive the sleeps.
    void watch(std::span<const int> descriptors) { m_watched = descriptors; }
    // With the wait lock held in `lock` (and the waiter armed): releases it, sleeps until woken,
    // until a watched descriptor has input or until the monotonic clock reaches `deadlineMs`
    // (milliseconds of std::chrono::steady_clock; UINT64_MAX for no deadline), and takes the lock
    // again. It may return early; callers re-check.
    void sleep(std::unique_lock<WaitLock>& lock, std::uint64_t deadlineMs);

private:
    static constexpr std::uint32_t armed = 0;
    static constexpr std::uint32_t woken = 1;
    static constexpr std::uint32_t sleeping = 2;
    static constexpr std::uint32_t polling = 3;

    void sleepPolling(std::unique_lock<WaitLock>& lock, std::uint64_t deadlineMs);

    std::atomic<std::uint32_t> m_word{armed};
    std::span<const int> m_watched;
    // Made by the first sleep that polls; shared with wakes still on their way to it.
    std::shared_ptr<WakeDescriptor> m_wakeDescriptor;
};

// One lock guards the state of every waitable object. A wait examines several objects and then
// sleeps; a single lock makes "examine, then sleep" free of lost wake-ups. Wakes asked for while
// it is held are carried out as it is released.
class WaitLock {
public:
    void lock() { m_mutex.lock(); }
    bool try_lock() { return m_mutex.try_lock(); }
    void unlock();

    // With the lock held: wakes the thread sleeping on `word` once the lock is released.
    void wakeOnUnlock(std::atomic<std::uint32_t>& word) { m_wakes.push_back(&word); }
    // With the lock held: wakes the thread polling `descriptor` once the lock is released.
    void wakeOnUnlock(std::shared_ptr<WakeDescriptor> descriptor) {
        m_descriptorWakes.push_back(std::move(descriptor));
    }

private:
    std::mutex m_mutex;
    // Beside the mutex: every hand-off between threads goes through both.
    boost::container::small_vector<std::atomic<std::uint32_t>*, 4> m_wakes;
    std::vector<std::shared_ptr<WakeDescriptor>> m_descriptorWakes;
};

WaitLock& waitLock();

class Waitable : public KernelObject {
public:
    ~Waitable() override;

    // Both are called with waitLock() held.
    virtual bool isSignalled() const = 0;
    // A satisfied wait consumes what it waited for (an auto-reset event resets).
    virtual void acquire() {}
    // A descriptor whose input can make the object signalled without any thread of the process
    // saying so (data from outside, as on a socket); -1 when there is none. A wait sleeps on it
    // beside the wakes. With waitLock() held; an object that changes it wakes its waiters.
    virtual int descriptor() const { return -1; }

    // With waitLock() held.
    void addWaiter(Waiter* waiter) { m_waiters.push_back(waiter); }
    void removeWaiter(Waiter* waiter);

protected:
    // Call with waitLock() held after the object became signalled: wakes its waiters.
    void wakeWaiters() {
        for (Waiter* waiter : m_waiters) {
            waiter->wake();
        }
    }

private:
    // In the object: the thread that wakes a waiter reads them beside the object's own state,
    // which is one place fewer to fetch from the waiter's processor at every hand-off.
    boost::container::small_vector<Waiter*, 2> m_waiters;
};

// A waitable object whose state is a flag that its owner sets and clears: used for objects that
// are signalled "while something holds" (a queue is not empty, a device has data).
class StateWaitable : public Waitable {
public:
    bool isSignalled() const override { return m_signalled; }
    // Thread-safe: takes the wait lock.
    void setSignalled(bool signalled);
    // With waitLock() held.
    void setSignalledLocked(bool signalled);

private:
    bool m_signalled = false;
};

// Signalled while its descriptor has input or its peer has hung up (a read then tells which), so
// that a thread waits on a socket among its events and queues, and reads it itself, with no
// thread between that watches it. Without a descriptor it is never signalled.
class DescriptorWaitable : public Waitable {
public:
    bool isSignalled() const override;
    int descriptor() const override { return m_descriptor; }
    // With waitLock() held; -1 for none. The descriptor stays open while it is set here.
    void setDescriptorLocked(int descriptor);

private:
    int m_descriptor = -1;
};

// Handles. A handle keeps its object alive until CloseHandle.
HANDLE makeHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> lookupHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> lookupHandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(lookupHandle(handle));
}
// The waitable objects behind `count` handles, looked up together: `objects[i]` is the object
// of `handles[i]` and `keep` holds them alive. False (with ERROR_INVALID_HANDLE) when a handle is
// not open or names no waitable object.
bool lookupWaitables(const HANDLE* handles, DWORD count, std::shared_ptr<Waitable>* keep,
                     Waitable** objects);
// Number of handles open in the process; tests use it to show that nothing leaks.
std::size_t openHandleCount();

// Waits for objects (any of them, or all) with a time-out on the current clock source.
// Returns the index of the signalled object (the lowest when several are), WAIT_TIMEOUT, or
// WAIT_FAILED. The caller keeps the objects alive.
DWORD waitForObjects(std::span<Waitable* const> objects, bool waitAll, DWORD timeoutMs);
DWORD waitForObjects(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll,
                     DWORD timeoutMs);

}  // namespace platform::kernel
