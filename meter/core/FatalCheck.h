#pragma once
// Fatal checks. Each prints one line to the debug output and stops the calling thread (see
// FatalPolicy.h); the system-call wrappers otherwise pass the call's result through, so that they
// can be written around the call in one expression. Call sites pass the call's own text, the unit
// name and the line.

#include "platform/kernel/LastError.h"
#include "platform/kernel/WinTypes.h"

// "FAILED: '%hs' == 0 with GetLastError() == %u in '%hs' at line %d"
[[noreturn]] void failWin32Result(const char* expression, const char* file, int line);
// "FAILED: '%hs' == INVALID_HANDLE_VALUE with GetLastError() == %u in '%hs' at line %d"
[[noreturn]] void failWin32Handle(const char* expression, const char* file, int line);
// "FAILED: '%hs' == WAIT_FAILED with GetLastError() == %u in '%hs' at line %d"
[[noreturn]] void failWin32Wait(const char* expression, const char* file, int line);

// Calls that fail with 0, FALSE or a null pointer or handle.
template <class T>
T checkWin32Result(T value, const char* expression, const char* file, int line) {
    if (!value) {
        failWin32Result(expression, file, line);
    }
    return value;
}

HANDLE checkWin32Handle(HANDLE handle, const char* expression, const char* file, int line);
DWORD checkWin32Wait(DWORD result, const char* expression, const char* file, int line);

// The program's own logic checks: "FAILED: '%hs' == false in '%hs' at line %d".
void checkCondition(bool condition, const char* text, const char* file, int line);
// A state that cannot happen: "FAILED: %hs in '%hs' at line %d"; the thread is suspended after.
[[noreturn]] void reportFailure(const char* text, const char* file, int line);
// After a system call that failed with FALSE: "FAILED: %hs with GetLastError() == %u in '%hs' at
// line %d". Does not suspend the thread should execution continue.
[[noreturn]] void reportWin32Failure(const char* expression, const char* file, int line);
// A non-fatal trace line: "MESSAGE: %hs in '%hs' at line %d".
void traceMessage(const char* text, const char* file, int line);
