#pragma once
// Per-thread message queues: posted thread and window messages, the quit flag, thread timers and,
// once a thread owns windows, their WM_PAINT. A thread gets its queue the first time it calls one
// of these functions (or creates a window); posting to a thread that has none fails with
// ERROR_INVALID_THREAD_ID, as on the original platform.
//
// Retrieval order, as on the original platform: posted messages (first in, first out), then
// WM_QUIT once PostQuitMessage was called and nothing else is posted, then WM_PAINT for a window
// whose update region is not empty, then WM_TIMER for a timer that is due. WM_PAINT and WM_TIMER are
// never queued: they are made when retrieved, so a window repaints once however often it was
// invalidated, and a timer that was due several times fires once.
//
// The queue is a waitable object of the kernel's model: MsgWaitForMultipleObjectsEx waits on it
// beside kernel handles, and a post wakes the waiting thread at once. Timers run on the kernel's
// clock source, so tests drive them with the manual clock.

#include "platform/gdi/GdiTypes.h"
#include "platform/kernel/WinTypes.h"

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_KEYLAST = 0x0108;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;

// PeekMessage options.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

// Wake masks of MsgWaitForMultipleObjectsEx. Any non-zero mask wakes on every kind of message;
// the system only ever asks for QS_ALLINPUT.
constexpr DWORD QS_KEY = 0x0001;
constexpr DWORD QS_MOUSEMOVE = 0x0002;
constexpr DWORD QS_MOUSEBUTTON = 0x0004;
constexpr DWORD QS_POSTMESSAGE = 0x0008;
constexpr DWORD QS_TIMER = 0x0010;
constexpr DWORD QS_PAINT = 0x0020;
constexpr DWORD QS_SENDMESSAGE = 0x0040;
constexpr DWORD QS_HOTKEY = 0x0080;
constexpr DWORD QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON;
constexpr DWORD QS_INPUT = QS_MOUSE | QS_KEY;
constexpr DWORD QS_ALLEVENTS = QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY;
constexpr DWORD QS_ALLINPUT = QS_ALLEVENTS | QS_SENDMESSAGE;

// MsgWaitForMultipleObjectsEx flags. The queue counts as ready while it holds any message
// (MWMO_INPUTAVAILABLE is always in force): a thread that leaves messages in its queue is woken
// again rather than hanging.
constexpr DWORD MWMO_WAITALL = 0x0001;
constexpr DWORD MWMO_ALERTABLE = 0x0002;
constexpr DWORD MWMO_INPUTAVAILABLE = 0x0004;

constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;
constexpr DWORD ERROR_MESSAGE_SYNC_ONLY = 1159;

// Window messages are posted to the thread that owns the window; PostMessageW with no window posts
// a thread message to the calling thread.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

// Filters: window null = every message of the thread; (HWND)-1 = thread messages only; a range of
// 0, 0 = every message. GetMessageW returns 0 for WM_QUIT, -1 for an invalid window.
BOOL GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax);
BOOL PeekMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeOptions);
// No character messages are made: the system handles keys by their virtual-key codes.
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageW(const MSG* message);

// Waits for one of the handles or for a message in the calling thread's queue, which answers as
// index `count`. Waiting for all handles (MWMO_WAITALL) is refused with ERROR_INVALID_PARAMETER.
DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds,
                                  DWORD wakeMask, DWORD flags);
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                DWORD milliseconds, DWORD wakeMask);

// Timers. With no window the timer belongs to the calling thread and SetTimer returns a new id
// (or replaces the thread's timer of the given id); with a window the id is the caller's. Intervals
// below 10 ms are raised to 10 ms, as on the original platform.
using TIMERPROC = void (*)(HWND window, UINT message, UINT_PTR id, DWORD time);
constexpr UINT USER_TIMER_MINIMUM = 10;
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC function);
BOOL KillTimer(HWND window, UINT_PTR id);
