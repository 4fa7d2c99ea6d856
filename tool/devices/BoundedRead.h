#pragma once
// Reads from a device that may never answer. A synchronous read has no time-out of its own, so a
// silent chip would block its worker for ever; these reads run overlapped on a handle opened for
// overlapped use and end after the read time-out with ERROR_SEM_TIMEOUT (121), the transfer
// cancelled.

#include "platform/kernel/WinTypes.h"

namespace boundedread {

// The bound of every device read: the command time-out, 30 s unless set.
DWORD Timeout();
void SetTimeout(DWORD milliseconds);

// One read of up to `size` bytes; `done` receives the count. FALSE with the last error (121 when
// the time-out passed first).
BOOL Read(HANDLE file, void* buffer, DWORD size, DWORD& done);

}  // namespace boundedread
