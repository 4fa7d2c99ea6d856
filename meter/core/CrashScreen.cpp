#include "meter/core/CrashScreen.h"

#include <string>

#include "meter/core/FatalPolicy.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/Threads.h"

std::wstring crashScreenText(const wchar_t* threadName, DWORD exceptionCode, const void* address) {
    // Room for a 64-bit address: the text is 57 characters with one.
    wchar_t text[64] = L" EXCEPTION xxxxxxxx at xxxxxxxx in '1234567890' ";
    _snwprintf(text, 64, L" EXCEPTION %X at %p in '%.10s' ", exceptionCode, address, threadName);
    text[63] = 0;
    return text;
}

void showCrashScreen(const wchar_t* threadName, DWORD exceptionCode, const void* address) {
    std::wstring text = crashScreenText(threadName, exceptionCode, address);
    platform::kernel::debugWrite(text + L"\r\n");
    if (fatalPolicy() != FatalPolicy::halt) {
        fatalBreak(text);
    }
    for (;;) {
        Sleep(10);
    }
}
