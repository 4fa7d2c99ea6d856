#pragma once
// The file a read from a chip fills (an update's read-back, a ROM's memory): its bytes go to a
// whole-file transaction beside it as they arrive, which replaces the file once the read has
// succeeded. A read that fails, or is never kept, leaves an earlier file of that name as it was
// and nothing beside it; a kill leaves at most the transaction's temporary file, which the next
// read of that name takes over.
//
// Used on one thread: the update transport's read and the update operation's memory read.

#include <optional>
#include <span>
#include <string>

#include "platform/files/WholeFileTransaction.h"
#include "platform/kernel/WinTypes.h"

class ReadBackFile {
public:
    // `fileName` as the file layer takes it (a host path, or a path under a mount).
    explicit ReadBackFile(const std::wstring& fileName);

    // After a failure nothing more is written; the failure is what Keep answers.
    void Append(std::span<const BYTE> bytes);
    // 0 while every step so far worked, else the system error of the one that failed. Made and
    // dropped at once, the file tells whether it can be written at all.
    DWORD Error() const;
    // Puts what was read in place of the file: 0, or the system error of what failed
    // (ERROR_DISK_FULL for a full disk, ERROR_ACCESS_DENIED for a folder that takes no file).
    DWORD Keep();

private:
    std::optional<platform::files::WholeFileTransaction> m_file;
};
