#pragma once
// The object model behind HANDLE: every handle names one kernel object; waitable objects share
// one wait machinery. Platform code (drivers, window queues, timers) derives its own objects from
// these classes; the system's code sees only HANDLE and the calls.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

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

// One lock guards the state of every waitable object. A wait examines several objects and then
// sleeps; a single lock makes "examine, then sleep" free of lost wake-ups.
std::mutex& waitLock();

struct Waiter {
    std::condition_variable cv;
};

class Waitable : public KernelObject {
public:
    ~Waitable() override;

    // Both are called with waitLock() held.
    virtual bool isSignalled() const = 0;
    // A satisfied wait consumes what it waited for (an auto-reset event resets).
    virtual void acquire() {}

    // With waitLock() held.
    void addWaiter(Waiter* waiter);
    void removeWaiter(Waiter* waiter);

protected:
    // Call with waitLock() held after the object became signalled: wakes its waiters.
    void wakeWaiters();

private:
    std::vector<Waiter*> m_waiters;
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

// Handles. A handle keeps its object alive until CloseHandle.
HANDLE makeHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> lookupHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> lookupHandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(lookupHandle(handle));
}
// Number of handles open in the process; tests use it to show that nothing leaks.
std::size_t openHandleCount();

// Waits for objects (any of them, or all) with a time-out on the current clock source.
// Returns the index of the signalled object (the lowest when several are), WAIT_TIMEOUT, or
// WAIT_FAILED.
DWORD waitForObjects(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll,
                     DWORD timeoutMs);

}  // namespace platform::kernel
