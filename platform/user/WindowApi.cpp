// Windows, classes, painting and the DCs of windows and of the screen.

#include <memory>

#include "platform/kernel/LastError.h"
#include "platform/user/ThreadQueue.h"
#include "platform/user/WindowManager.h"
#include "platform/user/WindowTarget.h"
#include "platform/user/SentMessages.h"
#include "platform/user/Windows.h"

using namespace platform::user;

namespace {

// Looks up a handle for the calls below and leaves ERROR_INVALID_WINDOW_HANDLE on failure, so a
// caller need only return its own failure value. The shared pointer keeps the window alive for the
// caller even if it is removed meanwhile.
std::shared_ptr<Window> windowOf(HWND handle) {
    auto window = WindowManager::instance().find(handle);
    if (!window) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return window;
}

// Null means the index has no field to read or write in place. The procedure and the styles have
// other types than LONG_PTR, so the callers deal with those indexes themselves.
LONG_PTR* fieldOf(Window& w, int index) {
    switch (index) {
    case GWL_USERDATA:
        return &w.userData;
    default:
        return nullptr;
    }
}

}  // namespace

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Only the style and the procedure are kept; the other members of WNDCLASSW have no effect. A
    // zero atom means the name is already registered.
    ATOM atom = WindowManager::instance().registerClass(windowClass->lpszClassName,
                                                        {windowClass->style, windowClass->lpfnWndProc});
    if (!atom) SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return atom;
}

// Existing windows keep working, since each copied the procedure when it was created.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    return className && WindowManager::instance().unregisterClass(className) ? TRUE : FALSE;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND, HMENU menu, HINSTANCE instance, LPVOID parameter) {
    auto& manager = WindowManager::instance();
    auto windowClass = className ? manager.findClass(className) : std::nullopt;
    if (!windowClass) {
        SetLastError(ERROR_NOT_FOUND);
        return nullptr;
    }
    auto window = std::make_unique<Window>();
    window->className = className;
    window->procedure = windowClass->procedure;
    window->style = style;
    window->exStyle = exStyle;
    window->rect = {x, y, x + width, y + height};
    window->queue = ThreadQueue::current();
    // The window is added before WM_CREATE so that its procedure can already use the handle.
    // `shared` keeps it alive through the rest of this call, even if the procedure destroys it.
    auto shared = manager.add(std::move(window));
    HWND handle = shared->handle();
    CREATESTRUCTW create{parameter, instance, menu, nullptr, height, width, y, x, static_cast<LONG>(style),
                         windowName, className, exStyle};
    // A window that refuses creation is removed without WM_DESTROY or WM_NCDESTROY.
    if (shared->procedure(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        manager.remove(handle);
        return nullptr;
    }
    // Windows start hidden, so a visible style takes effect only here, after WM_CREATE has
    // succeeded. Going through setVisible also marks the whole client area for painting.
    if (style & WS_VISIBLE) manager.setVisible(handle, true);
    return handle;
}

BOOL DestroyWindow(HWND handle) {
    auto window = windowOf(handle);
    if (!window) return FALSE;
    if (window->queue != ThreadQueue::current()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Both messages go out before the removal, so the procedure can still use the handle and read
    // its user data while it cleans up.
    window->procedure(handle, WM_DESTROY, 0, 0);
    window->procedure(handle, WM_NCDESTROY, 0, 0);
    WindowManager::instance().remove(handle);
    return TRUE;
}

// Asks the manager directly rather than through windowOf, so testing a dead handle leaves the last
// error alone.
BOOL IsWindow(HWND handle) { return WindowManager::instance().find(handle) ? TRUE : FALSE; }

BOOL ShowWindow(HWND handle, int command) {
    auto window = windowOf(handle);
    if (!window) return FALSE;
    // Read before the change, because the result tells the earlier visibility and not success. Any
    // command but SW_HIDE shows the window.
    const bool wasVisible = window->visible;
    WindowManager::instance().setVisible(handle, command != SW_HIDE);
    return wasVisible ? TRUE : FALSE;
}

LRESULT DefWindowProcW(HWND handle, UINT message, WPARAM, LPARAM) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // BeginPaint validates the update region. Without that the region would stay non-empty and
        // WM_PAINT would be made again and again.
        BeginPaint(handle, &paint);
        EndPaint(handle, &paint);
        return 0;
    }
    case WM_CLOSE:
        DestroyWindow(handle);
        return 0;
    default:
        return 0;
    }
}

LONG_PTR SetWindowLongPtrW(HWND handle, int index, LONG_PTR value) {
    auto window = windowOf(handle);
    if (window && index == GWL_WNDPROC) {
        // Subclassing: only the window's own thread calls its procedure, and only it subclasses.
        auto previous = reinterpret_cast<LONG_PTR>(window->procedure);
        window->procedure = reinterpret_cast<WNDPROC>(value);
        // The previous value may rightly be 0, so a cleared last error is what tells success from
        // failure.
        SetLastError(ERROR_SUCCESS);
        return previous;
    }
    LONG_PTR* field = window ? fieldOf(*window, index) : nullptr;
    if (!field) {
        // For an unknown window windowOf has already set the error, which must not be overwritten.
        // The style indexes end here too: they can be read but not set.
        if (window) SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    LONG_PTR previous = *field;
    *field = value;
    SetLastError(ERROR_SUCCESS);
    return previous;
}

LONG_PTR GetWindowLongPtrW(HWND handle, int index) {
    auto window = windowOf(handle);
    if (!window) return 0;
    switch (index) {
    case GWL_STYLE:
        // The cast to the signed LONG makes a style with WS_POPUP negative: WS_POPUP | WS_VISIBLE
        // is 0x90000000 and comes back as -1879048192.
        return static_cast<LONG>(window->style);
    case GWL_EXSTYLE:
        return static_cast<LONG>(window->exStyle);
    case GWL_WNDPROC:
        return reinterpret_cast<LONG_PTR>(window->procedure);
    default:
        break;
    }
    LONG_PTR* field = fieldOf(*window, index);
    if (!field) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return *field;
}

// Both the new and the previous value pass through LONG, so a pointer needs SetWindowLongPtrW.
LONG SetWindowLongW(HWND handle, int index, LONG value) {
    return static_cast<LONG>(SetWindowLongPtrW(handle, index, value));
}

LONG GetWindowLongW(HWND handle, int index) { return static_cast<LONG>(GetWindowLongPtrW(handle, index)); }

BOOL GetClientRect(HWND handle, LPRECT rect) {
    auto window = windowOf(handle);
    if (!window || !rect) return FALSE;
    *rect = window->clientRect();
    return TRUE;
}

BOOL GetWindowRect(HWND handle, LPRECT rect) {
    auto window = windowOf(handle);
    if (!window || !rect) return FALSE;
    *rect = window->rect;
    return TRUE;
}

BOOL ClientToScreen(HWND handle, LPPOINT point) {
    auto window = windowOf(handle);
    if (!window || !point) return FALSE;
    // Windows have no frame, so the client origin is the window's top left corner. In a window at
    // (40, 30) the client point (5, 6) becomes (45, 36).
    point->x += window->rect.left;
    point->y += window->rect.top;
    return TRUE;
}

BOOL InvalidateRect(HWND handle, const RECT* rect, BOOL) {
    auto window = windowOf(handle);
    if (!window) return FALSE;
    WindowManager::instance().invalidate(*window, rect);
    return TRUE;
}

BOOL ValidateRect(HWND handle, const RECT* rect) {
    auto window = windowOf(handle);
    if (!window) return FALSE;
    WindowManager::instance().validate(*window, rect);
    return TRUE;
}

BOOL GetUpdateRect(HWND handle, LPRECT rect, BOOL) {
    auto window = windowOf(handle);
    if (!window) return FALSE;
    RECT update = WindowManager::instance().updateRect(*window);
    // `rect` may be null when the caller only wants to know whether anything needs painting.
    if (rect) *rect = update;
    return platform::gdi::isEmpty(update) ? FALSE : TRUE;
}

HDC BeginPaint(HWND handle, LPPAINTSTRUCT paint) {
    auto window = windowOf(handle);
    if (!window || !paint) return nullptr;
    RECT update = WindowManager::instance().updateRect(*window);
    // Validated before the drawing starts, so what is invalidated while the caller paints stays
    // pending for another WM_PAINT. The rectangle was read first because this call empties it.
    WindowManager::instance().validate(*window, nullptr);
    *paint = {};
    paint->rcPaint = update;
    // The DC is clipped to the saved rectangle, as the window's own update region is empty by now.
    // The target shares ownership of the window.
    paint->hdc = platform::gdi::createTargetDc(std::make_shared<WindowTarget>(window, update));
    return paint->hdc;
}

// Only the DC is left to release, since BeginPaint has already validated the region.
BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
    if (paint && paint->hdc) DeleteDC(paint->hdc);
    return TRUE;
}

HDC GetDC(HWND handle) {
    std::shared_ptr<Window> window;
    if (handle) {
        window = windowOf(handle);
        if (!window) return nullptr;
    }
    // With no paint area the DC covers all of the window's visible part, whatever its update
    // region; a null window stands for the screen.
    return platform::gdi::createTargetDc(std::make_shared<WindowTarget>(window, std::nullopt));
}

// GetDC makes a new DC on each call, so releasing one means deleting it.
int ReleaseDC(HWND, HDC dc) { return DeleteDC(dc) ? 1 : 0; }

HCURSOR SetCursor(HCURSOR) { return nullptr; }

BOOL EnumWindows(WNDENUMPROC function, LPARAM lParam) {
    if (!function) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The handles are a copy, so the callback runs outside the manager's lock and may create or
    // destroy windows. IsWindow skips those destroyed since the copy was made.
    for (HWND window : WindowManager::instance().handles()) {
        if (IsWindow(window) && !function(window, lParam)) {
            break;
        }
    }
    return TRUE;
}
