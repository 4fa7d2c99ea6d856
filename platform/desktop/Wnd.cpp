/*
 * Ties a window to a C++ object through the window's user data, where AfxWndProc finds the object
 * and hands it each message. A window of the library's own class is tied during WM_CREATE, one of
 * another class after its creation. WM_NCDESTROY undoes the tie, after which the object can create
 * a window again.
 */
#include "platform/desktop/Wnd.h"

#include "platform/kernel/Threads.h"
#include "platform/user/SentMessages.h"

namespace {

CWnd* objectOf(HWND window) { return reinterpret_cast<CWnd*>(GetWindowLongPtrW(window, GWLP_USERDATA)); }

}  // namespace

// A window can be destroyed only by the thread that created it. By now the derived part is gone,
// so the messages of this destruction reach CWnd's own WindowProc and PostNcDestroy.
CWnd::~CWnd() {
    if (m_hWnd && GetCurrentThreadId() == m_threadId) {
        ::DestroyWindow(m_hWnd);
    }
}

LPCWSTR CWnd::AfxWndClass() {
    static const bool registered = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &CWnd::AfxWndProc;
        windowClass.lpszClassName = L"AfxWnd";
        return RegisterClassW(&windowClass) != 0;
    }();
    (void)registered;
    return L"AfxWnd";
}

CWnd* CWnd::FromHandlePermanent(HWND window) {
    // The user data is an object pointer only if the window runs our procedure; another window may
    // keep anything there.
    if (!window || GetWindowLongPtrW(window, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&CWnd::AfxWndProc)) {
        return nullptr;
    }
    return objectOf(window);
}

LRESULT CWnd::AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Tied before the message is passed on, so WindowProc can already use m_hWnd while it handles
    // WM_CREATE. Messages that come earlier find no object and get the default handling.
    if (message == WM_CREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* object = static_cast<CWnd*>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
        object->m_hWnd = window;
    }
    CWnd* object = objectOf(window);
    if (!object) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    LRESULT result = object->WindowProc(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        object->m_hWnd = nullptr;
        // The last use of the object here, so an override may delete it; the result is already in
        // a local.
        object->PostNcDestroy();
    }
    return result;
}

BOOL CWnd::CreateEx(LPCWSTR className, LPCWSTR title) {
    if (m_hWnd) {
        return FALSE;
    }
    return CreateEx(0, className, title, 0, RECT{0, 0, 0, 0});
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, const RECT& rect) {
    if (m_hWnd) {
        return FALSE;
    }
    // Set before the window exists, because messages are handled while CreateWindowExW is still
    // running.
    m_threadId = GetCurrentThreadId();
    HWND window = CreateWindowExW(exStyle, className, title, style, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                                  nullptr, this);
    if (window && !m_hWnd) {
        // A window of a class that is not the library's own (a predefined class): subclass it
        // so that its messages reach this object.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // The procedure changes only after the user data is set, so its first message already
        // finds the object.
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::AfxWndProc));
        m_hWnd = window;
    }
    return window != nullptr;
}

BOOL CWnd::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return m_hWnd ? PostMessageW(m_hWnd, message, wParam, lParam) : FALSE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_hWnd) {
        return 0;
    }
    return AfxWndProc(m_hWnd, message, wParam, lParam);
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse) { return m_hWnd ? ::SetTimer(m_hWnd, id, elapse, nullptr) : 0; }

BOOL CWnd::KillTimer(UINT_PTR id) { return m_hWnd ? ::KillTimer(m_hWnd, id) : FALSE; }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(m_hWnd, message, wParam, lParam);
}
