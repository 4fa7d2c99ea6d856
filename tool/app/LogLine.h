#pragma once
// A line for the event log, posted to the window that hands such lines to the event-log thread
// (the main window): WM_LOG_LINE or WM_LOG_NUMBERED_LINE with a system string the receiver frees.
// Any thread may post one.

#include <string>

#include "platform/user/Windows.h"

namespace ostrel {

// False (and the text freed) when there is no window or the post fails.
bool PostLogLine(HWND window, const std::wstring& text, bool numbered = false);

}  // namespace ostrel
