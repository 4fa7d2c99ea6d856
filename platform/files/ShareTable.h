#pragma once
// Share modes of the files open in this process: an open that would read or write a file whose
// earlier opener did not share that access (or that does not share the access an earlier opener
// holds) fails with ERROR_SHARING_VIOLATION. The event log relies on it to hold its file
// exclusively.

#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <cstdint>
#include <utility>

#include "platform/kernel/WinTypes.h"

namespace platform::files {

class ShareTable {
public:
    using Key = std::pair<dev_t, ino_t>;
    // Held by an open file; releasing it ends the file's claim.
    using Claim = std::shared_ptr<void>;

    // A claim, or null when the access conflicts with an open of the same file.
    Claim claim(Key key, DWORD access, DWORD shareMode);
    // Whether any open file of this process holds the file.
    bool isOpen(Key key) const;

private:
    struct Entry {
        DWORD access;
        DWORD shareMode;
    };
    bool conflictsLocked(Key key, DWORD access, DWORD shareMode) const;
    void release(Key key, std::uint64_t id);

    mutable std::mutex m_mutex;
    std::uint64_t m_nextId = 1;
    std::map<Key, std::map<std::uint64_t, Entry>> m_open;
};

}  // namespace platform::files
