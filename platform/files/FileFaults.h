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

    // ERROR_SUCCESS clears the failure.
    void setWriteFailure(const std::wstring& mount, DWORD error);
    DWORD writeFailure(const std::wstring& mount) const;

private:
    mutable std::mutex m_mutex;
    std::map<std::wstring, DiskSpace> m_freeSpace;
    std::map<std::wstring, DWORD> m_writeFailures;
};

}  // namespace platform::files
