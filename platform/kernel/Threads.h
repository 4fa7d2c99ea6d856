#pragma once
// Threads. Thread ids are the host's thread ids, so that thread snapshots and thread times (read
// from /proc) name the same threads. A thread's handle is signalled when its procedure returns.

#include "platform/kernel/Sync.h"
#include "platform/kernel/WinTypes.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);

constexpr DWORD CREATE_SUSPENDED = 0x4;

constexpr int THREAD_PRIORITY_TIME_CRITICAL = 0;
constexpr int THREAD_PRIORITY_HIGHEST = 1;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 2;
constexpr int THREAD_PRIORITY_NORMAL = 3;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = 4;
constexpr int THREAD_PRIORITY_LOWEST = 5;
constexpr int THREAD_PRIORITY_ABOVE_IDLE = 6;
constexpr int THREAD_PRIORITY_IDLE = 7;

// Creation flags other than 0 are refused (ERROR_INVALID_PARAMETER): the system starts every
// thread at once.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                    LPTHREAD_START_ROUTINE startAddress, LPVOID parameter, DWORD creationFlags,
                    LPDWORD threadId);
DWORD GetCurrentThreadId();
// Pseudo handles, as on the original platform.
HANDLE GetCurrentThread();
HANDLE GetCurrentProcess();
DWORD GetCurrentProcessId();
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);

// Priorities are kept and reported back, but the host scheduler is not changed (best effort: the
// program does not depend on them for correctness).
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
BOOL CeSetThreadPriority(HANDLE thread, int priority);
int CeGetThreadPriority(HANDLE thread);

namespace platform::kernel {
// The calling thread, once woken, waits until the running thread waits or its time slice ends,
// instead of taking the processor from it at once: on one processor, a thread sent one request
// after another then takes them all at the next wait of their sender, not each at its own cost
// of two thread switches. Best effort: false when the host refuses it (the thread runs as before).
bool deferWhenWoken();
}  // namespace platform::kernel

// Only the calling thread can be suspended (GetCurrentThread()); it then never runs again.
DWORD SuspendThread(HANDLE thread);

// Real time, scaled by platform::kernel::setSleepScale. Sleep(INFINITE) never returns.
void Sleep(DWORD milliseconds);
