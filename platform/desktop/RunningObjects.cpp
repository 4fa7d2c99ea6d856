/*
 * Provides class monikers and one process-wide table that maps cookies to registered objects. A
 * caller makes a moniker for a class id, fetches the table, registers an object under the moniker
 * and later revokes it by the cookie received. Lookups compare class ids, so a different moniker
 * with the same id finds the object too.
 */
#include "platform/desktop/RunningObjects.h"

#include <atomic>
#include <map>
#include <mutex>

namespace {

// Reference counting shared by the layer's own objects.
template <class Interface>
class Counted : public Interface {
public:
    HRESULT QueryInterface(const GUID& iid, void** object) override {
        if (!object) return E_INVALIDARG;
        if (iid == IID_IUnknown) {
            AddRef();
            *object = static_cast<IUnknown*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_count; }
    ULONG Release() override {
        // The new count is kept in a local, since m_count is gone once the object has deleted
        // itself.
        const ULONG left = --m_count;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~Counted() = default;

private:
    // Starts at 1: whoever creates the object owns the first reference and must release it.
    std::atomic<ULONG> m_count{1};
};

class ClassMoniker final : public Counted<IMoniker> {
public:
    explicit ClassMoniker(const GUID& classId) : m_classId(classId) {}
    const GUID& ClassId() const override { return m_classId; }

private:
    GUID m_classId;
};

// The process's table: it holds a reference to every registered object until it is revoked.
class Table final : public IRunningObjectTable {
public:
    HRESULT QueryInterface(const GUID& iid, void** object) override {
        if (!object) return E_INVALIDARG;
        *object = iid == IID_IUnknown ? static_cast<IUnknown*>(this) : nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }
    // The table lives for the process.
    ULONG AddRef() override { return 2; }
    // Fixed counts, never 0: references to the table are not tracked, and releasing it frees
    // nothing.
    ULONG Release() override { return 1; }

    HRESULT Register(DWORD, IUnknown* object, IMoniker* name, DWORD* cookie) override {
        if (!object || !name || !cookie) return E_INVALIDARG;
        std::lock_guard lock(m_mutex);
        object->AddRef();
        *cookie = m_next++;
        // The class id is copied out of the moniker, so the caller may release the moniker right
        // after registering.
        m_entries[*cookie] = {name->ClassId(), object};
        return S_OK;
    }
    HRESULT Revoke(DWORD cookie) override {
        IUnknown* object = nullptr;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_entries.find(cookie);
            if (it == m_entries.end()) return E_INVALIDARG;
            object = it->second.object;
            m_entries.erase(it);
        }
        // Released after the lock is dropped: this may be the last reference, and a destructor
        // that calls back into the table would otherwise block on the mutex.
        object->Release();
        return S_OK;
    }
    HRESULT GetObject(IMoniker* name, IUnknown** object) override {
        if (!name || !object) return E_INVALIDARG;
        std::lock_guard lock(m_mutex);
        for (auto& [cookie, entry] : m_entries) {
            if (entry.classId == name->ClassId()) {
                // Taken under the lock, so that a Revoke on another thread cannot drop the last
                // reference before the caller has its own.
                entry.object->AddRef();
                *object = entry.object;
                return S_OK;
            }
        }
        *object = nullptr;
        return MK_E_UNAVAILABLE;
    }

    // A count rather than a flag, so that scopes may nest; the table is available again when the
    // last one ends.
    std::atomic<int> unavailable{0};

private:
    struct Entry {
        GUID classId;
        IUnknown* object;
    };
    std::mutex m_mutex;
    std::map<DWORD, Entry> m_entries;
    DWORD m_next = 1;
};

Table& table() {
    // Never deleted, so the table can still be used while other static objects are destroyed at
    // exit.
    static Table* const instance = new Table;
    return *instance;
}

}  // namespace

HRESULT CreateClassMoniker(const GUID& classId, IMoniker** moniker) {
    if (!moniker) return E_INVALIDARG;
    *moniker = new ClassMoniker(classId);
    return S_OK;
}

HRESULT GetRunningObjectTable(DWORD, IRunningObjectTable** result) {
    if (!result) return E_INVALIDARG;
    if (table().unavailable > 0) {
        *result = nullptr;
        return MK_E_UNAVAILABLE;
    }
    *result = &table();
    return S_OK;
}

namespace platform::desktop {

NoRunningObjectTableScope::NoRunningObjectTableScope() { ++table().unavailable; }
NoRunningObjectTableScope::~NoRunningObjectTableScope() { --table().unavailable; }

}  // namespace platform::desktop
