/*
 * Copies the text into a system string, since the receiver handles the post later, when the
 * caller's text may be gone.
 */
#include "tool/app/LogLine.h"

#include "platform/desktop/Bstr.h"
#include "tool/app/OstrelMessages.h"

namespace ostrel {

bool PostLogLine(HWND window, const std::wstring& text, bool numbered) {
    if (!window) {
        return false;
    }
    BSTR line = SysAllocString(text.c_str());
    if (!PostMessageW(window, numbered ? WM_LOG_NUMBERED_LINE : WM_LOG_LINE, 1, reinterpret_cast<LPARAM>(line))) {
        // No receiver will get it.
        SysFreeString(line);
        return false;
    }
    return true;
}

}  // namespace ostrel
