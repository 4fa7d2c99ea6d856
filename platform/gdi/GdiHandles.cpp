/*
 * Keeps a shared reference to each registered object in one process-wide map, keyed by the
 * object's address. Lookup hands out a further reference and release drops the table's own, so an
 * object outlives its handle for as long as someone else holds it. Every access to the map takes
 * the table's mutex.
 */
#include "platform/gdi/GdiHandles.h"

#include <mutex>
#include <unordered_map>

#include "platform/gdi/Gdi.h"

namespace platform::gdi {

namespace {

struct Entry {
    std::shared_ptr<GdiObject> object;
    bool stock;
};

struct Table {
    std::mutex mutex;
    std::unordered_map<const void*, Entry> entries;
    // Only ever grows, since stock entries are not erased; liveObjectCount subtracts it.
    std::size_t stockCount = 0;
};

// Never destroyed: a thread that ends while the program exits releases its objects (a window's
// kept surfaces are thread-local) after the program's statics may already be gone.
Table& table() {
    static Table* const instance = new Table;
    return *instance;
}

void* add(std::shared_ptr<GdiObject> object, bool stock) {
    if (!object) return nullptr;
    void* handle = object.get();
    auto& t = table();
    std::lock_guard lock(t.mutex);
    t.entries.emplace(handle, Entry{std::move(object), stock});
    if (stock) ++t.stockCount;
    return handle;
}

}  // namespace

void* registerObject(std::shared_ptr<GdiObject> object) { return add(std::move(object), false); }

void* registerStockObject(std::shared_ptr<GdiObject> object) { return add(std::move(object), true); }

std::shared_ptr<GdiObject> lookupObject(const void* handle) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.entries.find(handle);
    return it == t.entries.end() ? nullptr : it->second.object;
}

bool isStockObject(const void* handle) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.entries.find(handle);
    return it != t.entries.end() && it->second.stock;
}

bool releaseObject(const void* handle) {
    // Must stay declared before the guard: locals go in reverse order, and an object whose
    // destructor came back to this table would otherwise lock the mutex twice.
    std::shared_ptr<GdiObject> released;  // destroyed outside the lock
    auto& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.entries.find(handle);
    if (it == t.entries.end()) return false;
    // A stock handle is live, so the call succeeds, but its entry stays.
    if (it->second.stock) return true;
    released = std::move(it->second.object);
    t.entries.erase(it);
    return true;
}

void* handleOf(const GdiObject* object) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    // The pointer serves only as a key and is not dereferenced.
    return t.entries.count(object) ? const_cast<GdiObject*>(object) : nullptr;
}

std::size_t liveObjectCount() {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    return t.entries.size() - t.stockCount;
}

}  // namespace platform::gdi
