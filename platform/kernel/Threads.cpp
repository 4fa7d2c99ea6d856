/*
 * Runs threads behind waitable handles and records their priorities as plain numbers. CreateThread
 * passes a ThreadStart to ThreadStacks, which runs threadMain on the new thread and then
 * threadEnded, which signals the ThreadObject behind the handle. The running thread holds its own
 * share of that object, so the object lasts until the thread has finished with it. Calls on the
 * current thread's pseudo handle go to t_self, or to thread-local values where no ThreadObject
 * exists.
 */
#include "platform/kernel/Threads.h"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "platform/kernel/Clock.h"
#include "platform/kernel/KernelObject.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ThreadStacks.h"

using namespace platform::kernel;

namespace {

HANDLE const currentThreadPseudoHandle = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));
HANDLE const currentProcessPseudoHandle = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));

class ThreadObject final : public Waitable {
public:
    bool isSignalled() const override { return m_ended; }

    // Code and flag change under one lock, so exitCode() cannot see an ended thread with the
    // initial code 0.
    void finish(DWORD exitCode) {
        std::lock_guard lock(waitLock());
        m_exitCode = exitCode;
        m_ended = true;
        wakeWaiters();
    }
    DWORD exitCode() const {
        std::lock_guard lock(waitLock());
        // A routine that itself returns STILL_ACTIVE looks the same here as one that is still
        // running.
        return m_ended ? m_exitCode : STILL_ACTIVE;
    }

    std::atomic<int> priority{THREAD_PRIORITY_NORMAL};
    std::atomic<int> cePriority{251};

private:
    bool m_ended = false;
    DWORD m_exitCode = 0;
};

// Priorities of threads not created through CreateThread (the main thread).
thread_local int t_priority = THREAD_PRIORITY_NORMAL;
thread_local int t_cePriority = 251;
// Set only while a routine started by CreateThread runs. The raw pointer stays valid because the
// ThreadStart holds a share of the object until threadEnded.
thread_local ThreadObject* t_self = nullptr;

std::shared_ptr<ThreadObject> threadOf(HANDLE handle) {
    auto thread = lookupHandleAs<ThreadObject>(handle);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return thread;
}

// What a new thread is handed; it owns it from its start and frees it as it ends.
struct ThreadStart {
    std::shared_ptr<ThreadObject> object;
    LPTHREAD_START_ROUTINE startAddress = nullptr;
    LPVOID parameter = nullptr;
    std::promise<DWORD> started;
    // Parked here between threadMain and threadEnded, since passing it to the object at once would
    // signal the handle too early.
    DWORD exitCode = 0;
};

void* threadMain(void* argument) {
    auto* start = static_cast<ThreadStart*>(argument);
    t_self = start->object.get();
    // Done before the routine runs, so a creator waiting for the id does not wait for the routine
    // as well.
    start->started.set_value(GetCurrentThreadId());
    start->exitCode = start->startAddress(start->parameter);
    // Cleared before threadEnded drops the thread's share of the object, which may be the last
    // one.
    t_self = nullptr;
    return nullptr;
}

// After the thread's stack is handed back: the handle is signalled only now.
void threadEnded(void* argument) {
    const std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
    start->object->finish(start->exitCode);
}

// The stack of a thread whose creator leaves its size to the system (or asks for less): the
// host's default for its threads.
std::size_t defaultStackSize() {
    static const std::size_t size = [] {
        // Stays in force if the attributes cannot be initialised.
        std::size_t bytes = 8 * 1024 * 1024;
        pthread_attr_t attributes;
        if (pthread_attr_init(&attributes) == 0) {
            pthread_attr_getstacksize(&attributes, &bytes);
            pthread_attr_destroy(&attributes);
        }
        return bytes;
    }();
    return size;
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE startAddress,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId) {
    if (startAddress == nullptr || creationFlags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_shared<ThreadObject>();
    auto start = std::make_unique<ThreadStart>();
    start->object = object;
    start->startAddress = startAddress;
    start->parameter = parameter;
    // Taken before the thread starts: a short thread may have freed the ThreadStart by the time
    // start() returns.
    auto startedId = start->started.get_future();
    // Raising small requests to the default also gives most threads one common size, and
    // ThreadStacks reuses a kept stack only for exactly the same size.
    if (!ThreadStacks::instance().start(std::max<std::size_t>(stackSize, defaultStackSize()), &threadMain,
                                        &threadEnded, start.get())) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The thread owns the ThreadStart now and may already have freed it. This only forgets the
    // pointer; nothing below may use it.
    start.release();
    // The id is known once the thread runs: only a caller that asks for it waits for its start.
    if (threadId != nullptr) {
        *threadId = startedId.get();
    }
    return makeHandle(std::move(object));
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }

HANDLE GetCurrentThread() { return currentThreadPseudoHandle; }

HANDLE GetCurrentProcess() { return currentProcessPseudoHandle; }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
    auto thread = threadOf(handle);
    if (!thread || exitCode == nullptr) {
        return FALSE;
    }
    *exitCode = thread->exitCode();
    return TRUE;
}

namespace {

// Calls `set` with the thread's object and whether it is the calling thread. For the pseudo handle
// the object may be null, so `set` has to check it.
template <class Set>
BOOL setPriority(HANDLE handle, Set set) {
    if (handle == GetCurrentThread()) {
        set(t_self, true);
        return TRUE;
    }
    auto thread = threadOf(handle);
    if (!thread) {
        return FALSE;
    }
    set(thread.get(), false);
    return TRUE;
}

}  // namespace

BOOL SetThreadPriority(HANDLE handle, int priority) {
    if (priority < THREAD_PRIORITY_TIME_CRITICAL || priority > THREAD_PRIORITY_IDLE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return setPriority(handle, [priority](ThreadObject* thread, bool current) {
        if (thread) {
            thread->priority = priority;
        }
        if (current) {
            t_priority = priority;
        }
    });
}

// An unknown handle reports THREAD_PRIORITY_NORMAL, so only the last error tells it from a real
// answer.
int GetThreadPriority(HANDLE handle) {
    if (handle == GetCurrentThread()) {
        return t_self ? t_self->priority.load() : t_priority;
    }
    auto thread = threadOf(handle);
    return thread ? thread->priority.load() : THREAD_PRIORITY_NORMAL;
}

// This 0 to 255 scale is stored apart from SetThreadPriority's 0 to 7: setting one leaves the
// other unchanged.
BOOL CeSetThreadPriority(HANDLE handle, int priority) {
    if (priority < 0 || priority > 255) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return setPriority(handle, [priority](ThreadObject* thread, bool current) {
        if (thread) {
            thread->cePriority = priority;
        }
        if (current) {
            t_cePriority = priority;
        }
    });
}

int CeGetThreadPriority(HANDLE handle) {
    if (handle == GetCurrentThread()) {
        return t_self ? t_self->cePriority.load() : t_cePriority;
    }
    auto thread = threadOf(handle);
    return thread ? thread->cePriority.load() : 251;
}

namespace platform::kernel {
bool deferWhenWoken() {
    // The host's batch policy: the same share of the processor, but a wake-up never preempts.
    const sched_param parameters{};
    // Process id 0 means the calling thread on Linux, and SCHED_BATCH requires the static priority
    // 0 that the empty parameters give.
    return ::sched_setscheduler(0, SCHED_BATCH, &parameters) == 0;
}
}  // namespace platform::kernel

DWORD SuspendThread(HANDLE handle) {
    // Compares with the pseudo handle only: a thread's own handle from CreateThread is refused
    // too.
    if (handle != GetCurrentThread()) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return static_cast<DWORD>(-1);
    }
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

void Sleep(DWORD milliseconds) {
    // Tested before scaling, which would turn INFINITE into a long but finite sleep.
    if (milliseconds == INFINITE) {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::hours(1));
        }
    }
    // Floating-point milliseconds keep fractions: 5 ms at a scale of 0.5 sleeps 2.5 ms.
    auto scaled = std::chrono::duration<double, std::milli>(milliseconds * sleepScale());
    std::this_thread::sleep_for(scaled);
}
