/*
 * Keeps the conditions imposed on each mount: free space, failing writes, room for growth and a
 * step to run at a flush. Every map is keyed by the folded mount name, so setting and asking meet
 * whatever the spelling's case, and one mutex guards them all. A mount without an entry is not
 * restricted.
 */
#include "platform/files/FileFaults.h"

#include <algorithm>

#include "platform/files/CaseFold.h"

namespace platform::files {

namespace {

// A mount's condition set, or cleared when there is no value.
template <class Value>
void setOrClear(std::map<std::wstring, Value>& conditions, const std::wstring& mount,
                const std::optional<Value>& value) {
    if (value) {
        conditions[foldCase(mount)] = *value;
    } else {
        conditions.erase(foldCase(mount));
    }
}

}  // namespace

void FileFaults::setFreeSpace(const std::wstring& mount, std::optional<DiskSpace> space) {
    std::lock_guard lock(m_mutex);
    setOrClear(m_freeSpace, mount, space);
}

std::optional<DiskSpace> FileFaults::freeSpace(const std::wstring& mount) const {
    std::lock_guard lock(m_mutex);
    auto it = m_freeSpace.find(foldCase(mount));
    if (it == m_freeSpace.end()) return std::nullopt;
    DiskSpace space = it->second;
    // The write room caps the imposed figures: 1000 bytes free with a room of 300 shows 300, and
    // the total stays. A room alone, with no free space set, reports nothing.
    if (auto room = m_writeRooms.find(foldCase(mount)); room != m_writeRooms.end()) {
        space.availableToCaller = std::min(space.availableToCaller, room->second);
        space.totalFree = std::min(space.totalFree, room->second);
    }
    return space;
}

void FileFaults::setWriteFailure(const std::wstring& mount, DWORD error, unsigned count) {
    std::lock_guard lock(m_mutex);
    if (error == ERROR_SUCCESS) {
        m_writeFailures.erase(foldCase(mount));
    } else {
        m_writeFailures[foldCase(mount)] = WriteFailure{error, count};
    }
}

DWORD FileFaults::takeWriteFailure(const std::wstring& mount) {
    std::lock_guard lock(m_mutex);
    auto it = m_writeFailures.find(foldCase(mount));
    if (it == m_writeFailures.end()) {
        return ERROR_SUCCESS;
    }
    DWORD error = it->second.error;
    // A count of 2 fails two writes and then removes the entry. A count of 0 is never counted
    // down, so that failure lasts until it is cleared or replaced.
    if (it->second.remaining > 0 && --it->second.remaining == 0) {
        m_writeFailures.erase(it);
    }
    return error;
}

void FileFaults::setWriteRoom(const std::wstring& mount, std::optional<ULONGLONG> bytes) {
    std::lock_guard lock(m_mutex);
    setOrClear(m_writeRooms, mount, bytes);
}

bool FileFaults::limitsWriteRoom(const std::wstring& mount) const {
    std::lock_guard lock(m_mutex);
    return m_writeRooms.count(foldCase(mount)) != 0;
}

ULONGLONG FileFaults::takeWriteRoom(const std::wstring& mount, ULONGLONG growth) {
    std::lock_guard lock(m_mutex);
    auto it = m_writeRooms.find(foldCase(mount));
    if (it == m_writeRooms.end()) {
        return growth;
    }
    // With 100 bytes left, a growth of 150 is granted 100 and the next one 0. Checking and
    // subtracting under one lock keeps two writers from getting the same bytes.
    const ULONGLONG granted = std::min(growth, it->second);
    it->second -= granted;
    return granted;
}

void FileFaults::giveWriteRoom(const std::wstring& mount, ULONGLONG bytes) {
    std::lock_guard lock(m_mutex);
    if (auto it = m_writeRooms.find(foldCase(mount)); it != m_writeRooms.end()) it->second += bytes;
}

void FileFaults::setFlushStep(const std::wstring& mount, std::function<void()> step) {
    std::lock_guard lock(m_mutex);
    // An empty function would throw when called, so it clears the entry instead of being stored.
    setOrClear(m_flushSteps, mount,
               step ? std::optional<std::function<void()>>(std::move(step)) : std::nullopt);
}

void FileFaults::runFlushStep(const std::wstring& mount) const {
    std::function<void()> step;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_flushSteps.find(foldCase(mount));
        if (it == m_flushSteps.end())
            return;
        // The copy stays valid if the step is replaced or cleared while it runs.
        step = it->second;
    }
    // Outside the lock: the step may hold the flush while other files go on.
    step();
}

}  // namespace platform::files
