#pragma once
// Waits for one handle while serving the calling thread's window messages, so that an operation
// thread that waits for its device still answers the messages sent to it.

#include "platform/kernel/WinTypes.h"

namespace devices {

// What the handle's signal means to the waiter: an event that was set (0), or a timer whose time
// is up (121).
enum class WaitMeaning { event, timer };

// 0 or 121 (by `meaning`) when the handle is signalled; 121 on a time-out; 0 when an I/O
// completion ends the wait; 995 once a quit message was seen (it is dispatched too) or the wait
// was abandoned; the system error when the wait fails; 29 for anything else.
DWORD waitPumpingMessages(HANDLE handle, WaitMeaning meaning);

}  // namespace devices
