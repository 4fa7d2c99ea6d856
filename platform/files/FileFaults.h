#pragma once
// Conditions of a disk that tests set up instead of filling a real one: the free space a mount
// reports, writes to files of a mount that fail with a chosen error (a pulled disk), a room
// that writes fill up (a disk that becomes full part way through a write), and a step every flush
// to the device takes first (a disk slow to sync, held as long as a test wants).

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/kernel/WinTypes.h"

namespace platform::files {

struct DiskSpace {
    ULONGLONG availableToCaller;
    ULONGLONG total;
    ULONGLONG totalFree;
};

class FileFaults {
public:
    void setFreeSpace(const std::wstring& mount, std::optional<DiskSpace> space);
    std::optional<DiskSpace> freeSpace(const std::wstring& mount) const;

    // The next `count` writes (every write when 0) fail with `error`; ERROR_SUCCESS clears it.
    void setWriteFailure(const std::wstring& mount, DWORD error, unsigned count = 0);
    // The error a write to the mount fails with now (ERROR_SUCCESS when none); counts the write.
    DWORD takeWriteFailure(const std::wstring& mount);

    // Files of the mount may grow by `bytes` more bytes in all; no value lifts the limit. Bytes
    // written over a file's own bytes take no room, and cutting a file gives none back. A free
    // space imposed on the mount reads no more than the room left, as a disk that fills reports.
    void setWriteRoom(const std::wstring& mount, std::optional<ULONGLONG> bytes);
    bool limitsWriteRoom(const std::wstring& mount) const;
    // How many of `growth` new bytes a write may add now; takes them from the room.
    ULONGLONG takeWriteRoom(const std::wstring& mount, ULONGLONG growth);
    // A file of the mount that went gives its bytes back to a limited room.
    void giveWriteRoom(const std::wstring& mount, ULONGLONG bytes);

    // Flushes of the mount's files first run `step`, on the flushing thread; no step: none.
    void setFlushStep(const std::wstring& mount, std::function<void()> step);
    void runFlushStep(const std::wstring& mount) const;

private:
    mutable std::mutex m_mutex;
    std::map<std::wstring, DiskSpace> m_freeSpace;
    struct WriteFailure {
        DWORD error;
        unsigned remaining;  // 0: every write
    };
    std::map<std::wstring, WriteFailure> m_writeFailures;
    std::map<std::wstring, ULONGLONG> m_writeRooms;
    std::map<std::wstring, std::function<void()>> m_flushSteps;
};

}  // namespace platform::files
