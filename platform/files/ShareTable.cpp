/*
 * Keeps, for each open file by device and inode, the access and share mode of its holders.
 * Checking and entering a claim happen under one lock, so two conflicting opens cannot both
 * succeed. The claim's deleter calls back into this table, which must therefore outlive its
 * claims.
 */
#include "platform/files/ShareTable.h"

#include <algorithm>

#include "platform/kernel/Devices.h"

namespace platform::files {

namespace {

// Whether a holder that shares `shareMode` admits someone asking for `access`.
bool admits(DWORD shareMode, DWORD access) {
    if ((access & GENERIC_READ) && !(shareMode & FILE_SHARE_READ)) {
        return false;
    }
    if ((access & GENERIC_WRITE) && !(shareMode & FILE_SHARE_WRITE)) {
        return false;
    }
    return true;
}

}  // namespace

bool ShareTable::conflictsLocked(Key key, DWORD access, DWORD shareMode) const {
    auto it = m_open.find(key);
    if (it == m_open.end()) {
        return false;
    }
    // Tested both ways: a reader sharing only reading refuses a new writer, and a newcomer sharing
    // nothing is refused while a reader is in.
    return std::any_of(it->second.begin(), it->second.end(), [&](const auto& held) {
        return !admits(held.second.shareMode, access) || !admits(shareMode, held.second.access);
    });
}

ShareTable::Claim ShareTable::claim(Key key, DWORD access, DWORD shareMode) {
    std::lock_guard lock(m_mutex);
    if (conflictsLocked(key, access, shareMode)) {
        return nullptr;
    }
    std::uint64_t id = m_nextId++;
    m_open[key].emplace(id, Entry{access, shareMode});
    // The claim owns nothing but its release: the deleter runs when the last holder lets go.
    return Claim(static_cast<void*>(this), [this, key, id](void*) { release(key, id); });
}

bool ShareTable::isOpen(Key key) const {
    std::lock_guard lock(m_mutex);
    return m_open.count(key) != 0;
}

// Takes the mutex itself, so a claim must not be dropped while it is held.
void ShareTable::release(Key key, std::uint64_t id) {
    std::lock_guard lock(m_mutex);
    auto it = m_open.find(key);
    if (it == m_open.end()) {
        return;
    }
    it->second.erase(id);
    // An empty entry would make isOpen report the file as still open.
    if (it->second.empty()) {
        m_open.erase(it);
    }
}

}  // namespace platform::files
