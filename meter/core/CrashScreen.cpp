#include "meter/core/CrashScreen.h"

#include <atomic>
#include <cstring>
#include <string>

#include "meter/core/FatalPolicy.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/Threads.h"
#include "platform/user/Windows.h"

namespace {

// Set from a signal handler too: a lock-free flag.
std::atomic<bool> g_threadHalted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

bool anyThreadHalted() { return g_threadHalted.load(); }

std::wstring crashScreenText(const wchar_t* threadName, DWORD exceptionCode, const void* address) {
    // Room for a 64-bit address: the text is 57 characters with one.
    wchar_t text[64] = L" EXCEPTION xxxxxxxx at xxxxxxxx in '1234567890' ";
    _snwprintf(text, 64, L" EXCEPTION %X at %p in '%.10s' ", exceptionCode, address, threadName);
    text[63] = 0;
    return text;
}

void showCrashScreen(const wchar_t* threadName, DWORD exceptionCode, const void* address) {
    // The thread is halted from here on, whether or not its line and screen below get out: a crash
    // that came inside a lock they take (the allocator's, the screen's) never gets them out, and a
    // stop must not wait for this thread either way.
    if (fatalPolicy() == FatalPolicy::halt) g_threadHalted = true;
    std::wstring text = crashScreenText(threadName, exceptionCode, address);
    platform::kernel::debugWrite(text + L"\r\n");

    HDC dc = GetDC(nullptr);
    LOGFONTW font{};
    font.lfHeight = -13;
    font.lfWeight = FW_BOLD;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfPitchAndFamily = FF_SWISS;
    std::wcsncpy(font.lfFaceName, L"Arial", LF_FACESIZE - 1);
    SelectObject(dc, CreateFontIndirectW(&font));
    SetBkColor(dc, 0x00FFFFFF);
    SetTextColor(dc, 0x00000000);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    SetBkMode(dc, OPAQUE);
    const auto draw = [&] { ExtTextOutW(dc, 0, 0, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr); };
    if (fatalPolicy() != FatalPolicy::halt) {
        // Tests see the screen once, then stop as the policy says.
        draw();
        DeleteObject(SelectObject(dc, GetStockObject(SYSTEM_FONT)));
        ReleaseDC(nullptr, dc);
        fatalBreak(text);
    }
    // Redrawn every 10 ms so that the display thread cannot paint over it.
    for (;;) {
        draw();
        Sleep(10);
    }
}
