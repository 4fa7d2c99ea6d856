/*
 * Serves a host descriptor as an open Windows file. Read, write, flush and endHere first check the
 * access the handle was opened with, then that the disk is still there, and only then touch the
 * file; seek and size skip both checks. The position is the descriptor's own, so reads, writes and
 * seeks move it for one another, and endHere cuts at it. Failures set the last error and return
 * false.
 */
#include "platform/files/HostFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/FileApi.h"
#include "platform/kernel/LastError.h"

namespace platform::files {

// Takes over `fd`, which the destructor closes. `faults` is kept by reference and must outlive the
// file.
HostFile::HostFile(int fd, DWORD access, ShareTable::Claim claim, FileFaults& faults,
                   std::wstring mount, DiskPresence disk)
    : m_fd(fd), m_access(access), m_claim(std::move(claim)), m_faults(faults),
      m_mount(std::move(mount)), m_disk(std::move(disk)) {}

// The body runs before the members are destroyed, so the descriptor is closed while the share
// claim still stands.
HostFile::~HostFile() { ::close(m_fd); }

bool HostFile::onItsDisk() const {
    const DWORD error = m_disk.check(m_fd);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return false;
    }
    return true;
}

// Goes on until the buffer is full or the file ends. With 10 bytes left and a size of 64, the
// first turn reads 10, the second gets 0, and the call succeeds with 10.
BOOL HostFile::read(void* buffer, DWORD size, DWORD* bytesRead) {
    *bytesRead = 0;
    if (!(m_access & GENERIC_READ)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!onItsDisk()) {
        return FALSE;
    }
    auto* bytes = static_cast<char*>(buffer);
    while (*bytesRead < size) {
        ssize_t done = ::read(m_fd, bytes + *bytesRead, size - *bytesRead);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done < 0) {
            SetLastError(ERROR_READ_FAULT);
            return FALSE;
        }
        if (done == 0) {
            break;  // end of file: a short read that succeeds
        }
        *bytesRead += static_cast<DWORD>(done);
    }
    return TRUE;
}

BOOL HostFile::write(const void* buffer, DWORD size, DWORD* bytesWritten) {
    *bytesWritten = 0;
    if (!(m_access & GENERIC_WRITE)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!onItsDisk()) {
        return FALSE;
    }
    // Comes after the access and disk checks, so a write they refuse does not use up one of the
    // counted failures. A write failed here puts nothing down.
    if (DWORD injected = m_faults.takeWriteFailure(m_mount); injected != ERROR_SUCCESS) {
        SetLastError(injected);
        return FALSE;
    }
    const DWORD fits = bytesThatFit(size);
    const auto* bytes = static_cast<const char*>(buffer);
    while (*bytesWritten < fits) {
        ssize_t done = ::write(m_fd, bytes + *bytesWritten, fits - *bytesWritten);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            SetLastError(errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
            return FALSE;
        }
        *bytesWritten += static_cast<DWORD>(done);
    }
    // The part that fits is already written and counted: 10 bytes appended with room for 4 leave
    // *bytesWritten at 4 and fail with ERROR_DISK_FULL.
    if (fits < size) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return TRUE;
}

// Only bytes past the file's end use room. In a file of 100 bytes, 30 bytes at position 90 end at
// 120 and grow it by 20; with room for 5, 30 - (20 - 5) = 15 fit, 10 over old bytes and 5 new.
DWORD HostFile::bytesThatFit(DWORD size) {
    if (!m_faults.limitsWriteRoom(m_mount)) {
        return size;
    }
    struct stat info {};
    const off_t position = ::lseek(m_fd, 0, SEEK_CUR);
    if (position < 0 || ::fstat(m_fd, &info) != 0) {
        return size;  // the write itself reports what is wrong
    }
    const ULONGLONG end = static_cast<ULONGLONG>(position) + size;
    const auto fileSize = static_cast<ULONGLONG>(info.st_size);
    const ULONGLONG growth = end > fileSize ? end - fileSize : 0;
    return static_cast<DWORD>(size - (growth - m_faults.takeWriteRoom(m_mount, growth)));
}

bool HostFile::seek(LONGLONG distance, DWORD method, ULONGLONG& position) {
    int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : SEEK_END;
    // An unknown method has fallen through to SEEK_END above, so it must be refused before lseek
    // runs.
    if (method > FILE_END) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    off_t result = ::lseek(m_fd, static_cast<off_t>(distance), whence);
    if (result < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return false;
    }
    position = static_cast<ULONGLONG>(result);
    return true;
}

// Asks fstat rather than seeking to the end, which leaves the position alone.
bool HostFile::size(ULONGLONG& bytes) const {
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    bytes = static_cast<ULONGLONG>(info.st_size);
    return true;
}

BOOL HostFile::flush() {
    if (!(m_access & GENERIC_WRITE)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!onItsDisk()) {
        return FALSE;
    }
    // Runs on the calling thread before the sync, so a step that waits holds this flush back.
    m_faults.runFlushStep(m_mount);
    // EINVAL means that the file does not support syncing, which counts as success.
    if (::fdatasync(m_fd) != 0 && errno != EINVAL) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return TRUE;
}

// Makes the current position the file's end: at 40 a file of 100 bytes is cut to 40, at 150 it
// grows to 150 with zero bytes. The position itself stays.
BOOL HostFile::endHere() {
    if (!(m_access & GENERIC_WRITE)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!onItsDisk()) {
        return FALSE;
    }
    const off_t position = ::lseek(m_fd, 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(m_fd, position) != 0) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return TRUE;
}

}  // namespace platform::files
