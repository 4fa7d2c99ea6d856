#pragma once
// Conditions of a disk that tests set up instead of filling a real one: the free space a mount
// reports, and writes to files of a mount that fail with a chosen error (a full or pulled disk).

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

private:
    mutable std::mutex m_mutex;
    std::map<std::wstring, DiskSpace> m_freeSpace;
    struct WriteFailure {
        DWORD error;
        unsigned remaining;  // 0: every write
    };
    std::map<std::wstring, WriteFailure> m_writeFailures;
};

}  // namespace platform::files
