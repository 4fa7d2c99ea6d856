/*
 * Implements one-shot waitable timers with a single service thread. Creating a timer lists it
 * weakly with the service and returns a handle; setting it stores a due time and signals the
 * service's wake object. The thread fires what is due, then sleeps until the nearest remaining due
 * time or a wake. Timer state is changed under the wait lock, while the service's list and the
 * name map have mutexes of their own.
 */
#include "platform/kernel/WaitableTimers.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/Clock.h"
#include "platform/kernel/KernelObject.h"
#include "platform/kernel/LastError.h"

using namespace platform::kernel;

namespace {

class Timer final : public Waitable {
public:
    explicit Timer(bool manualReset) : m_manualReset(manualReset) {}

    bool isSignalled() const override { return m_signalled; }
    // An auto-reset timer's signal is used up by the wait it satisfies; a manual-reset one stays
    // signalled until it is armed again.
    void acquire() override {
        if (!m_manualReset) m_signalled = false;
    }
    // With the wait lock held.
    void arm(std::uint64_t dueMs) {
        m_signalled = false;
        m_due = dueMs;
    }
    // Leaves the signalled state alone, so a timer that has already fired stays signalled.
    void cancel() { m_due = unarmed; }
    // With the wait lock held: fires when due; the next due time otherwise (unarmed when none).
    std::uint64_t fireIfDue(std::uint64_t now) {
        if (m_due != unarmed && now >= m_due) {
            // Disarmed before it fires, so one setting fires once and the returned value no longer
            // limits the service's sleep.
            m_due = unarmed;
            m_signalled = true;
            wakeWaiters();
        }
        return m_due;
    }
    static constexpr std::uint64_t unarmed = UINT64_MAX;

private:
    const bool m_manualReset;
    bool m_signalled = false;
    std::uint64_t m_due = unarmed;
};

// Fires the armed timers as the clock reaches them, from a thread of its own that sleeps on the
// clock source (so a manual clock's advance wakes it). The service is destroyed at exit before the
// clock and the wait lock it uses (it makes sure they exist first), and joins its thread then.
class TimerService {
public:
    static TimerService& instance() {
        static TimerService service;
        return service;
    }

    ~TimerService() {
        // Set before the wake: the thread reads the flag again after clearing the wake object, so
        // it either sees the flag or finds the object signalled.
        m_stop = true;
        wake();
        m_thread.join();
    }

    void add(const std::shared_ptr<Timer>& timer) {
        std::lock_guard lock(m_mutex);
        // Handles own the timers, so entries of destroyed ones are dropped here, whenever another
        // is added.
        std::erase_if(m_timers, [](const auto& t) { return t.expired(); });
        m_timers.push_back(timer);
    }
    void wake() { m_wake->setSignalled(true); }

private:
    TimerService() : m_wake(std::make_shared<StateWaitable>()) {
        clockSource();
        waitLock();
        m_thread = std::thread([this] { run(); });
    }

    void run() {
        while (!m_stop) {
            std::vector<std::shared_ptr<Timer>> timers;
            {
                std::lock_guard lock(m_mutex);
                for (auto& weak : m_timers) {
                    if (auto timer = weak.lock()) timers.push_back(std::move(timer));
                }
            }
            std::uint64_t next = UINT64_MAX;
            {
                std::lock_guard lock(waitLock());
                const std::uint64_t now = clockSource().nowMs();
                for (auto& timer : timers) {
                    next = std::min(next, timer->fireIfDue(now));
                }
                m_wake->setSignalledLocked(false);
            }
            // Gives up the strong references before sleeping; otherwise a timer whose handles are
            // closed would live on until the next pass.
            timers.clear();
            const std::uint64_t now = clockSource().nowMs();
            // A finite delay is capped one below INFINITE so that it cannot turn into an endless
            // wait; the next pass waits for the rest. A due time already passed gives 0.
            const DWORD wait = next == UINT64_MAX ? INFINITE
                                                  : static_cast<DWORD>(std::min<std::uint64_t>(next > now ? next - now : 0, INFINITE - 1));
            Waitable* objects[] = {m_wake.get()};
            if (!m_stop) waitForObjects(std::span<Waitable* const>(objects, 1), false, wait);
        }
    }

    std::mutex m_mutex;
    std::vector<std::weak_ptr<Timer>> m_timers;
    std::shared_ptr<StateWaitable> m_wake;
    std::atomic<bool> m_stop{false};
    // Started in the constructor's body, when the other members already exist for run() to use.
    std::thread m_thread;
};

struct NamedTimers {
    std::mutex mutex;
    std::map<std::wstring, std::weak_ptr<Timer>> timers;
};

NamedTimers& namedTimers() {
    // Never destroyed, so the map stays usable while other statics are torn down.
    static NamedTimers* const instance = new NamedTimers;
    return *instance;
}

std::shared_ptr<Timer> timerOf(HANDLE handle) {
    auto timer = lookupHandleAs<Timer>(handle);
    if (!timer) SetLastError(ERROR_INVALID_HANDLE);
    return timer;
}

}  // namespace

HANDLE CreateWaitableTimerW(LPSECURITY_ATTRIBUTES, BOOL manualReset, LPCWSTR name) {
    if (name != nullptr) {
        auto& named = namedTimers();
        std::lock_guard lock(named.mutex);
        std::erase_if(named.timers, [](const auto& entry) { return entry.second.expired(); });
        // An existing timer keeps the reset mode it was created with; manualReset is ignored here.
        if (auto existing = named.timers[name].lock()) {
            HANDLE handle = makeHandle(existing);
            // Set after makeHandle, so nothing done there can overwrite the code that tells the
            // caller the timer was shared.
            SetLastError(ERROR_ALREADY_EXISTS);
            return handle;
        }
        auto timer = std::make_shared<Timer>(manualReset != FALSE);
        named.timers[name] = timer;
        TimerService::instance().add(timer);
        SetLastError(ERROR_SUCCESS);
        return makeHandle(std::move(timer));
    }
    auto timer = std::make_shared<Timer>(manualReset != FALSE);
    TimerService::instance().add(timer);
    return makeHandle(std::move(timer));
}

BOOL SetWaitableTimer(HANDLE handle, const LARGE_INTEGER* dueTime, LONG period, PTIMERAPCROUTINE routine, LPVOID,
                      BOOL) {
    auto timer = timerOf(handle);
    if (!timer) return FALSE;
    if (!dueTime || dueTime->QuadPart > 0 || period != 0 || routine != nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // Units of 100 ns, rounded up to whole milliseconds.
    const std::uint64_t delayMs = static_cast<std::uint64_t>(-dueTime->QuadPart + 9999) / 10000;
    {
        std::lock_guard lock(waitLock());
        // A due time of -15000 (1.5 ms) gives 24999 / 10000 = 2 ms; 0 gives no delay, and the
        // service thread still does the firing.
        timer->arm(clockSource().nowMs() + delayMs);
    }
    TimerService::instance().wake();
    return TRUE;
}

BOOL CancelWaitableTimer(HANDLE handle) {
    auto timer = timerOf(handle);
    if (!timer) return FALSE;
    // The service needs no wake: at the old due time it finds the timer unarmed and sleeps again.
    std::lock_guard lock(waitLock());
    timer->cancel();
    return TRUE;
}
