#pragma once
// Overlapped transfers: a read or write that completes later, whose completion routine runs on
// the issuing thread in one of its alertable waits (MsgWaitForMultipleObjectsEx with
// MWMO_ALERTABLE returns WAIT_IO_COMPLETION), also when the transfer completed at once. Files that
// can complete later implement AsyncFile; any other file transfers at once.

#include <functional>

#include "platform/kernel/Devices.h"
#include "platform/kernel/WinTypes.h"

// The record of an overlapped transfer: the system keeps the status and the count in Internal and
// InternalHigh; the event field is the caller's (a completion routine may use it as context).
struct OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};
using LPOVERLAPPED_COMPLETION_ROUTINE = void (*)(DWORD errorCode, DWORD bytesTransferred,
                                                 LPOVERLAPPED overlapped);

constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;

// FALSE with the last error when the transfer cannot be started.
BOOL ReadFileEx(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPOVERLAPPED overlapped,
                LPOVERLAPPED_COMPLETION_ROUTINE completionRoutine);
BOOL WriteFileEx(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPOVERLAPPED overlapped,
                 LPOVERLAPPED_COMPLETION_ROUTINE completionRoutine);
// Cancels the pending transfers on the handle: their routines get ERROR_OPERATION_ABORTED.
BOOL CancelIo(HANDLE file);

namespace platform::kernel {

// A file whose transfers may complete later.
class AsyncFile {
public:
    // Gets the error code and the count exactly once, at once or later from any thread (also
    // after cancelIo).
    using IoDone = std::function<void(DWORD error, DWORD bytes)>;
    // FALSE with the last error when the transfer cannot be started.
    virtual BOOL startRead(void* buffer, DWORD size, IoDone done) = 0;
    virtual BOOL startWrite(const void* buffer, DWORD size, IoDone done) = 0;
    // Ends the pending transfers (their `done` gets ERROR_OPERATION_ABORTED).
    virtual void cancelIo() = 0;

protected:
    ~AsyncFile() = default;
};

}  // namespace platform::kernel
