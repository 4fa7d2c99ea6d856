#include "platform/kernel/KernelObject.h"

#include <algorithm>
#include <unordered_map>

#include "platform/kernel/Clock.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/LastError.h"

namespace platform::kernel {

namespace {

// A handle is the address of its entry; the table maps live handles to their objects, so that a
// closed or made-up handle is told apart from a real one.
struct HandleEntry {
    std::shared_ptr<KernelObject> object;
};

struct HandleTable {
    std::mutex mutex;
    std::unordered_map<HANDLE, std::unique_ptr<HandleEntry>> entries;
};

HandleTable& handleTable() {
    static HandleTable table;
    return table;
}

}  // namespace

std::mutex& waitLock() {
    static std::mutex lock;
    return lock;
}

Waitable::~Waitable() = default;

void Waitable::addWaiter(Waiter* waiter) { m_waiters.push_back(waiter); }

void Waitable::removeWaiter(Waiter* waiter) { std::erase(m_waiters, waiter); }

void Waitable::wakeWaiters() {
    for (Waiter* waiter : m_waiters) {
        waiter->cv.notify_one();
    }
}

void StateWaitable::setSignalled(bool signalled) {
    std::lock_guard lock(waitLock());
    setSignalledLocked(signalled);
}

void StateWaitable::setSignalledLocked(bool signalled) {
    m_signalled = signalled;
    if (signalled) {
        wakeWaiters();
    }
}

HANDLE makeHandle(std::shared_ptr<KernelObject> object) {
    auto entry = std::make_unique<HandleEntry>();
    entry->object = std::move(object);
    HANDLE handle = entry.get();
    auto& table = handleTable();
    std::lock_guard lock(table.mutex);
    table.entries.emplace(handle, std::move(entry));
    return handle;
}

std::shared_ptr<KernelObject> lookupHandle(HANDLE handle) {
    auto& table = handleTable();
    std::lock_guard lock(table.mutex);
    auto it = table.entries.find(handle);
    return it == table.entries.end() ? nullptr : it->second->object;
}

std::size_t openHandleCount() {
    auto& table = handleTable();
    std::lock_guard lock(table.mutex);
    return table.entries.size();
}

DWORD waitForObjects(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll,
                     DWORD timeoutMs) {
    ClockSource& source = clockSource();
    std::unique_lock lock(waitLock());
    const std::uint64_t deadline =
        timeoutMs == INFINITE ? UINT64_MAX : source.nowMs() + timeoutMs;
    Waiter waiter;
    bool registered = false;
    auto unregister = [&] {
        if (registered) {
            for (auto& object : objects) {
                object->removeWaiter(&waiter);
            }
        }
    };
    for (;;) {
        if (waitAll) {
            bool all = std::all_of(objects.begin(), objects.end(),
                                   [](const auto& object) { return object->isSignalled(); });
            if (all) {
                for (auto& object : objects) {
                    object->acquire();
                }
                unregister();
                return WAIT_OBJECT_0;
            }
        } else {
            for (std::size_t i = 0; i < objects.size(); ++i) {
                if (objects[i]->isSignalled()) {
                    objects[i]->acquire();
                    unregister();
                    return WAIT_OBJECT_0 + static_cast<DWORD>(i);
                }
            }
        }
        if (timeoutMs != INFINITE && source.nowMs() >= deadline) {
            unregister();
            return WAIT_TIMEOUT;
        }
        if (!registered) {
            for (auto& object : objects) {
                object->addWaiter(&waiter);
            }
            registered = true;
        }
        if (timeoutMs == INFINITE) {
            waiter.cv.wait(lock);
        } else {
            source.waitUntil(lock, waiter.cv, deadline);
        }
    }
}

}  // namespace platform::kernel

using namespace platform::kernel;

BOOL CloseHandle(HANDLE handle) {
    std::unique_ptr<HandleEntry> entry;
    {
        auto& table = handleTable();
        std::lock_guard lock(table.mutex);
        auto it = table.entries.find(handle);
        if (it == table.entries.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        entry = std::move(it->second);
        table.entries.erase(it);
    }
    // Outside the table lock: closing can release the object, whose destructor may close handles.
    entry->object->onHandleClosed();
    return TRUE;
}
