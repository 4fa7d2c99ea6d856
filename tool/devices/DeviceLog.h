#pragma once
// Log lines of the device layer for the main window, which hands them to the event log: posted as
// message 1063 with wParam 1 and the text as a system string that the receiver frees. Until the
// application names its main window, lines go to the debug output.

#include <string>

#include "platform/user/Messages.h"

namespace devicelog {

constexpr UINT logLineMessage = 1063;

void SetMainWindow(HWND window);
void PostLine(const std::wstring& text);

}  // namespace devicelog
