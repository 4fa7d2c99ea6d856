#pragma once
// Transfers with a device that may never answer. A synchronous transfer has no time-out of its
// own, so a silent chip would block its worker for ever; these run overlapped on a handle opened
// for overlapped use and end after the command time-out with ERROR_SEM_TIMEOUT (121), the
// transfer cancelled.

#include "platform/kernel/WinTypes.h"

namespace boundedio {

// The bound of every transfer: the command time-out, 30 s unless set (for every thread), or the
// bound of this thread's ScopedTimeout while one lives.
DWORD Timeout();
void SetTimeout(DWORD milliseconds);

// Bounds this thread's transfers by a command's own time-out while it lives: each panel's worker
// runs its own command, so one panel's bound is never another's.
class ScopedTimeout {
public:
    explicit ScopedTimeout(DWORD milliseconds);
    ~ScopedTimeout();
    ScopedTimeout(const ScopedTimeout&) = delete;
    ScopedTimeout& operator=(const ScopedTimeout&) = delete;

private:
    DWORD m_previous;
};

// One read of up to `size` bytes, or one write of `size` bytes; `done` receives the count. FALSE
// with the last error (121 when the time-out passed first).
BOOL Read(HANDLE file, void* buffer, DWORD size, DWORD& done);
BOOL Write(HANDLE file, const void* buffer, DWORD size, DWORD& done);

}  // namespace boundedio
