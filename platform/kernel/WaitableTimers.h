#pragma once
// Waitable timers on the clock source: a timer set with a due time is signalled when the clock
// reaches it (a manual clock moves it only as tests advance). Named timers are shared by name
// inside the process. Neither periods nor completion routines are served (the system uses
// one-shot timers only); asking for them fails with ERROR_NOT_SUPPORTED.

#include "platform/kernel/Sync.h"
#include "platform/kernel/WinTypes.h"

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};

using PTIMERAPCROUTINE = void (*)(LPVOID argument, DWORD timerLow, DWORD timerHigh);

HANDLE CreateWaitableTimerW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, LPCWSTR name);
// A negative due time is relative, in units of 100 ns; a positive (absolute) one is refused.
BOOL SetWaitableTimer(HANDLE timer, const LARGE_INTEGER* dueTime, LONG period, PTIMERAPCROUTINE routine,
                      LPVOID argument, BOOL resume);
BOOL CancelWaitableTimer(HANDLE timer);
