#pragma once
// The first thing that went wrong in one step of an operation, as a system error code: the chip
// left (1167), never answered (121), answered wrongly (13), refused a write (29), a file was not
// there (2). A failing step goes on touching the device on its way out (closing pipes, handles
// that never opened), and each of those calls overwrites the thread's last error; the operation
// reports the first error instead, which names the cause.
//
// Kept per thread, like the last error: the operation's worker clears it before a step and reads
// it after a failed one; the device layer notes errors where it sees them fail.

#include "platform/kernel/WinTypes.h"

class FailureCause {
public:
    // Forgets what an earlier step noted.
    static void Clear();
    // Keeps the error unless one was noted since the last Clear (0 is ignored).
    static void Note(DWORD error);
    // Notes the thread's last error.
    static void NoteLastError();
    // Passes a step's outcome on; a failure notes the thread's last error, or `cause` when given.
    static bool Check(bool ok);
    static bool Check(bool ok, DWORD cause);
    // The step failed for this reason, whatever it met on the way (a wait that timed out while
    // its looks at the device failed).
    static void Replace(DWORD error);
    // The first error since the last Clear, 0 when none.
    static DWORD First();
    // The error of a device's own path that did not open: a path that is not there any more
    // (2, 3) is a chip that left the bus (1167). Sets it as the thread's last error too.
    static DWORD OfDeviceOpen(DWORD error);
};
