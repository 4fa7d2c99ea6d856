/*
 * Posts each log line to the main window as a system string, freeing it here only if the post
 * fails; without a window, or after a failed post, it prints.
 */
#include "tool/devices/DeviceLog.h"

#include <atomic>

#include "platform/desktop/Bstr.h"
#include "platform/kernel/Debug.h"

namespace devicelog {

namespace {
std::atomic<HWND> g_mainWindow{nullptr};
}

void SetMainWindow(HWND window) { g_mainWindow = window; }

void PostLine(const std::wstring& text) {
    HWND window = g_mainWindow.load();
    if (window) {
        BSTR line = SysAllocString(text.c_str());
        if (PostMessageW(window, logLineMessage, 1, reinterpret_cast<LPARAM>(line))) return;
        SysFreeString(line);
    }
    NKDbgPrintfW(L"%ls", text.c_str());
}

}  // namespace devicelog
