#pragma once

#include <string>

#include "platform/kernel/WinTypes.h"

// Shows " EXCEPTION %X at %p in '%.10s' " on the screen, redrawn every 10 ms so that the display
// thread cannot paint over it, and never returns. Under a test policy (FatalPolicy.h) it prints
// the text to the debug output and stops as the policy says.
[[noreturn]] void showCrashScreen(const wchar_t* threadName, DWORD exceptionCode, const void* address);

// Whether a thread of the program halted on its crash screen. Such a thread never ends, so a stop
// that waits for every thread would wait for ever. Safe to call from any thread.
bool anyThreadHalted();

// The crash text, as the screen shows it.
std::wstring crashScreenText(const wchar_t* threadName, DWORD exceptionCode, const void* address);
