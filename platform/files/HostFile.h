#pragma once
// An open host file behind a file handle: reads, writes, the file pointer, size and flushing.
// Writes fail with the error a test injected for the file's mount, and grow the file only as far
// as the room a test gave the mount allows. Once the file's disk went (DiskPresence), reading,
// writing, flushing and cutting fail as on a card pulled out.

#include <string>

#include "platform/files/DiskPresence.h"
#include "platform/files/FileFaults.h"
#include "platform/files/ShareTable.h"
#include "platform/kernel/Devices.h"

namespace platform::files {

class HostFile final : public platform::kernel::OpenFile {
public:
    HostFile(int fd, DWORD access, ShareTable::Claim claim, FileFaults& faults,
             std::wstring mount, DiskPresence disk);
    ~HostFile() override;

    BOOL read(void* buffer, DWORD size, DWORD* bytesRead) override;
    BOOL write(const void* buffer, DWORD size, DWORD* bytesWritten) override;

    // Moves the file pointer (method FILE_BEGIN, FILE_CURRENT or FILE_END); false with the last
    // error set when the position would be negative.
    bool seek(LONGLONG distance, DWORD method, ULONGLONG& position);
    bool size(ULONGLONG& bytes) const;
    BOOL flush();
    // Cuts (or extends) the file at the file pointer.
    BOOL endHere();

private:
    // How many of `size` bytes written at the file pointer fit in the mount's room.
    DWORD bytesThatFit(DWORD size);
    // False, with the last error set, once the file is no longer on its disk.
    bool onItsDisk() const;

    int m_fd;
    DWORD m_access;
    ShareTable::Claim m_claim;
    FileFaults& m_faults;
    std::wstring m_mount;
    DiskPresence m_disk;
};

}  // namespace platform::files
