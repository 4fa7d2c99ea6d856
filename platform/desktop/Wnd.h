#pragma once
// The class library's window object: a window of the window layer whose messages reach a C++
// object's WindowProc. The tool's windows keep their state in such objects; they are message
// targets (posted and sent messages, timers, destruction) on the thread that created them, and
// the views show them. A window of this layer is never shown on the meter's screen: whether the
// user sees it is the object's own state.

#include <string>

#include "platform/user/Windows.h"

constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_INITDIALOG = 0x0110;

class CWnd {
public:
    CWnd() = default;
    // Destroys the window when it still exists (on its own thread).
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The procedure of every class whose windows belong to objects: WM_CREATE must carry the
    // object as its creation parameter.
    static LRESULT AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // A class of the library's own, registered on first use.
    static LPCWSTR AfxWndClass();
    // The object of a window that one of ours runs, or null.
    static CWnd* FromHandlePermanent(HWND window);

    // Creates the window of the class for this object on the calling thread.
    BOOL CreateEx(LPCWSTR className = AfxWndClass(), LPCWSTR title = L"");
    // With styles and a rectangle; a window of another class (such as "STATIC") is subclassed.
    BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, const RECT& rect);
    BOOL DestroyWindow();

    HWND GetSafeHwnd() const { return m_hWnd; }
    // The thread that created the window.
    DWORD GetWindowThreadId() const { return m_threadId; }

    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    // On the window's own thread the procedure runs at once.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse);
    BOOL KillTimer(UINT_PTR id);

protected:
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // After the last message of the window (WM_NCDESTROY).
    virtual void PostNcDestroy() {}

    HWND m_hWnd = nullptr;

private:
    DWORD m_threadId = 0;
};
