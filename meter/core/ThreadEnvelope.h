#pragma once
// The envelope every thread of the program runs in: it announces the thread on the debug output as
// "Thread '%s' (0x%x)\r\n", and turns a crash in the thread's body (a synchronous signal, an
// escaping exception, a fatal break) into the crash screen of that thread, unless a debugger is
// attached, which then sees the crash itself.

#include <functional>

#include "platform/kernel/WinTypes.h"

// The exit code of a thread whose body was stopped under a test policy.
constexpr DWORD crashedThreadExitCode = 0xDEAD;

DWORD runThreadEnvelope(const wchar_t* name, const std::function<DWORD()>& body);

// The name of the calling thread as its envelope announced it ("?" outside an envelope).
const wchar_t* currentThreadName();

// Turns SIGSEGV, SIGFPE, SIGILL and SIGBUS in any thread into that thread's crash screen. The
// program installs them once at start; tests that want them install them too.
void installCrashHandlers();
