/*
 * Events, waits and critical sections in their Win32 form. An event's state is guarded by
 * waitLock(), and the wait functions resolve handles to Waitable objects and leave the waiting
 * itself to waitForObjects. Named events are found again through a table of weak references with a
 * mutex of its own; critical sections simply use the mutex inside the caller's structure.
 */
#include "platform/kernel/Sync.h"

#include <boost/container/small_vector.hpp>
#include <map>
#include <mutex>
#include <string>

#include "platform/kernel/KernelObject.h"
#include "platform/kernel/LastError.h"

using namespace platform::kernel;

namespace {

class Event final : public Waitable {
public:
    Event(bool manualReset, bool initialState) : m_manualReset(manualReset), m_set(initialState) {}

    bool isSignalled() const override { return m_set; }
    // Takes the signal: an auto-reset event is cleared, a manual-reset one stays set until
    // reset(). Unlike set and reset it does not lock, so waitLock() must already be held.
    void acquire() override {
        if (!m_manualReset) {
            m_set = false;
        }
    }
    void set() {
        std::lock_guard lock(waitLock());
        // The state is a flag, not a count: two calls before a wait leave a single signal.
        m_set = true;
        wakeWaiters();
    }
    void reset() {
        std::lock_guard lock(waitLock());
        m_set = false;
    }

private:
    const bool m_manualReset;
    bool m_set;
};

// The returned pointer keeps the event alive during the caller's operation, even if another thread
// closes the handle meanwhile.
std::shared_ptr<Event> eventOf(HANDLE handle) {
    auto event = lookupHandleAs<Event>(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return event;
}

}  // namespace

namespace {

// Named events live while any handle names them; a later creation with the name opens the same one.
struct NamedEvents {
    std::mutex mutex;
    std::map<std::wstring, std::weak_ptr<Event>> events;
};

NamedEvents& namedEvents() {
    // Never destroyed, so the table is still usable by code that runs during program exit.
    static NamedEvents* const instance = new NamedEvents;
    return *instance;
}

}  // namespace

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    if (name == nullptr) {
        return makeHandle(std::make_shared<Event>(manualReset != FALSE, initialState != FALSE));
    }
    auto& named = namedEvents();
    // Held from the lookup to the insertion, so two threads creating the same name end up with one
    // event.
    std::lock_guard lock(named.mutex);
    // Drops names whose events are gone, which would otherwise pile up in the map.
    std::erase_if(named.events, [](const auto& entry) { return entry.second.expired(); });
    // A new name gets an empty entry here, filled further down. For an existing event the
    // manualReset and initialState arguments are ignored.
    if (auto existing = named.events[name].lock()) {
        HANDLE handle = makeHandle(existing);
        // Set after makeHandle, so that nothing done there can overwrite it.
        SetLastError(ERROR_ALREADY_EXISTS);
        return handle;
    }
    auto event = std::make_shared<Event>(manualReset != FALSE, initialState != FALSE);
    named.events[name] = event;
    // Clears an older ERROR_ALREADY_EXISTS, which a caller would take to mean that this event was
    // not new.
    SetLastError(ERROR_SUCCESS);
    return makeHandle(std::move(event));
}

BOOL SetEvent(HANDLE handle) {
    auto event = eventOf(handle);
    if (!event) {
        return FALSE;
    }
    event->set();
    return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
    auto event = eventOf(handle);
    if (!event) {
        return FALSE;
    }
    event->reset();
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    // The upper limit also protects the fixed array below, which has exactly MAXIMUM_WAIT_OBJECTS
    // places.
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // Every thread waits here, often on one handle: nothing on the heap.
    boost::container::small_vector<std::shared_ptr<Waitable>, 4> keep(count);
    // Plain pointers for the wait; `keep` holds the owning references and must live until the wait
    // returns.
    Waitable* objects[MAXIMUM_WAIT_OBJECTS];
    if (!lookupWaitables(handles, count, keep.data(), objects)) {
        return WAIT_FAILED;
    }
    return waitForObjects(std::span<Waitable* const>(objects, count), waitAll != FALSE, milliseconds);
}

// Nothing to set up: the mutex is a member, constructed and destroyed with the structure, so a
// section must be a real object and not raw memory.
void InitializeCriticalSection(LPCRITICAL_SECTION) {}

void DeleteCriticalSection(LPCRITICAL_SECTION) {}

void EnterCriticalSection(LPCRITICAL_SECTION section) { section->mutex.lock(); }

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
    return section->mutex.try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) { section->mutex.unlock(); }
