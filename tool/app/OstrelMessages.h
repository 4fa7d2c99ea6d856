#pragma once
// The tool's own window and thread messages, and its command ids (menu items and buttons).

#include "platform/user/Messages.h"

namespace ostrel {

// To a port panel, sent: wParam 0 start, 1 stop, 8 re-read the configuration (main frame);
// 9 result, 11 unrecognised device, 12 already finished (operations).
constexpr UINT WM_PORT_PANEL_EVENT = WM_USER + 0x24;
// To an operation, a thread message: wParam the event code.
constexpr UINT WM_OPERATION_EVENT = WM_USER + 0x25;
// To the main window, posted; lParam a system string the receiver frees.
constexpr UINT WM_LOG_LINE = WM_USER + 0x27;
// To the main window, posted: wParam 1 success, 0 failure, 2 already finished; lParam run time.
constexpr UINT WM_OPERATION_RESULT = WM_USER + 0x28;
constexpr UINT WM_LOG_NUMBERED_LINE = WM_USER + 0x2A;
// To the main window from the dialog bar's timer while stopping.
constexpr UINT WM_STOP_CHECK = WM_USER + 0x2B;
// To the profile page: lParam an operation description or none.
constexpr UINT WM_SHOW_OP_STATUS = WM_USER + 0x0B;

// Messages of our own making, beside the system's: none is sent by a Part.
// A command from the standard-input thread, carried out on the window's thread; lParam the
// event to set once done.
constexpr UINT WM_STDIN_COMMAND = WM_USER + 0x100;
// A second copy of the tool asks this one to come to the front.
constexpr UINT WM_BRING_TO_FRONT = WM_USER + 0x101;
// Ctrl-C or SIGTERM: stop everything and end.
constexpr UINT WM_TERMINATE = WM_USER + 0x102;
// To a port panel, posted by its device listener: its hub went away, unbind on the window thread.
constexpr UINT WM_PANEL_PORT_LOST = WM_USER + 0x103;

// Panel events (wParam of WM_PORT_PANEL_EVENT).
constexpr WPARAM panelStart = 0;
constexpr WPARAM panelStop = 1;
constexpr WPARAM panelReconfigure = 8;
constexpr WPARAM panelResult = 9;
constexpr WPARAM panelUnrecognised = 11;
constexpr WPARAM panelFinished = 12;

// Command ids.
constexpr UINT ID_OPTIONS_CONFIGURATION = 32771;
constexpr UINT ID_START_STOP = 32772;
constexpr UINT ID_SCAN_DEVICES = 32777;
constexpr UINT ID_OP_TOGGLE = 32779;
constexpr UINT ID_OP_MOVE_UP = 32783;
constexpr UINT ID_OP_MOVE_DOWN = 32784;
constexpr UINT ID_APP_ABOUT = 57664;
constexpr UINT ID_APP_EXIT = 57665;
constexpr UINT ID_CANCEL = 2;

}  // namespace ostrel
