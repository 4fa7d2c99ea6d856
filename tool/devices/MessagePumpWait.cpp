/*
 * Blocks on one handle but also wakes for window messages, dispatches them and waits again, until
 * the handle, a quit message or another wait result ends the loop.
 */
#include "tool/devices/MessagePumpWait.h"

#include "platform/kernel/LastError.h"
#include "platform/user/Messages.h"

namespace devices {

namespace {

constexpr DWORD waitIoCompletion = 0xC0;

// Removes and dispatches every waiting message; true when one of them was the quit message.
bool dispatchWaiting() {
    bool quit = false;
    MSG message;
    // The queue is emptied even after a quit message, so whatever was queued behind it is still
    // dispatched before the wait ends.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        quit = quit || message.message == WM_QUIT;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return quit;
}

}  // namespace

DWORD waitPumpingMessages(HANDLE handle, WaitMeaning meaning) {
    bool quit = false;
    for (;;) {
        if (quit) {
            return ERROR_OPERATION_ABORTED;
        }
        // MWMO_INPUTAVAILABLE also wakes for messages an earlier peek saw but left queued; without
        // it the wait could sleep on while they are pending.
        DWORD result = MsgWaitForMultipleObjectsEx(1, &handle, INFINITE, QS_ALLINPUT,
                                                   MWMO_INPUTAVAILABLE | MWMO_ALERTABLE);
        switch (result) {
            case WAIT_OBJECT_0:
                return meaning == WaitMeaning::event ? ERROR_SUCCESS : ERROR_SEM_TIMEOUT;
            case WAIT_OBJECT_0 + 1: quit = dispatchWaiting(); break;
            case waitIoCompletion: return ERROR_SUCCESS;
            case WAIT_ABANDONED: return ERROR_OPERATION_ABORTED;
            case WAIT_TIMEOUT: return ERROR_SEM_TIMEOUT;
            case WAIT_FAILED: return GetLastError();
            default: return ERROR_WRITE_FAULT;
        }
    }
}

}  // namespace devices
