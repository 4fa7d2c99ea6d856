#pragma once
// Debugger presence, thread snapshots, thread times and memory status, read from the host's /proc.

#include <optional>

#include "platform/kernel/Time.h"
#include "platform/kernel/WinTypes.h"

BOOL CheckRemoteDebuggerPresent(HANDLE process, BOOL* present);
BOOL IsDebuggerPresent();

namespace platform::kernel {
// Makes CheckRemoteDebuggerPresent give `present` (tests of what the program does under a
// debugger); std::nullopt returns to the process's own status.
void forceRemoteDebugger(std::optional<bool> present);
}  // namespace platform::kernel

constexpr DWORD TH32CS_SNAPTHREAD = 0x00000004;

struct THREADENTRY32 {
    DWORD dwSize;
    DWORD cntUsage;
    DWORD th32ThreadID;
    DWORD th32OwnerProcessID;
    LONG tpBasePri;
    LONG tpDeltaPri;
    DWORD dwFlags;
    DWORD th32AccessKey;
    DWORD th32CurrentProcessID;
};
using LPTHREADENTRY32 = THREADENTRY32*;
static_assert(sizeof(THREADENTRY32) == 36);

// Snapshots list the threads of the current process.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
BOOL Thread32First(HANDLE snapshot, LPTHREADENTRY32 entry);
BOOL Thread32Next(HANDLE snapshot, LPTHREADENTRY32 entry);
BOOL CloseToolhelp32Snapshot(HANDLE snapshot);

// Accepts a thread handle or, as the original did, a thread id in place of the handle.
// Times are in 100-ns units; creation and exit times are not known and read 0.
BOOL GetThreadTimes(HANDLE thread, LPFILETIME creationTime, LPFILETIME exitTime,
                    LPFILETIME kernelTime, LPFILETIME userTime);

struct MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    DWORD dwTotalPhys;
    DWORD dwAvailPhys;
    DWORD dwTotalPageFile;
    DWORD dwAvailPageFile;
    DWORD dwTotalVirtual;
    DWORD dwAvailVirtual;
};
using LPMEMORYSTATUS = MEMORYSTATUS*;

// The record has the original's 32-bit fields; larger host figures read as 0xFFFFFFFF.
void GlobalMemoryStatus(LPMEMORYSTATUS status);
