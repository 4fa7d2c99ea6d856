/*
 * Carries a layout's two layers to the screen through a native window. The constructor takes the
 * background surface before it creates the window, and windowProc ties the handle to the object
 * during WM_CREATE. From then on messages go through the handler table and, if not handled there,
 * to DefWindowProcW. Changes in the layout arrive through update(), which repaints the background
 * at once but only invalidates the foreground; onPaint later puts both together.
 */
#include "meter/ui/Window.h"

#include "meter/core/FatalCheck.h"
#include "meter/core/Instance.h"
#include "meter/ui/WindowLayout.h"
#include "meter/ui/cegui/ClipRegion.h"
#include "meter/ui/cegui/ScreenDc.h"
#include "meter/ui/cegui/WindowClass.h"
#include "meter/ui/cegui/dcDraw.h"
#include "meter/ui/cegui/dcOrigin.h"

namespace Ui {

namespace {

constexpr DWORD windowExStyle = WS_EX_NODRAG | WS_EX_NOANIMATION | WS_EX_TOPMOST;  // 0x44000008
constexpr DWORD windowStyle = WS_POPUP | WS_VISIBLE;                               // 0x90000000

// BeginPaint and EndPaint around one WM_PAINT.
class PaintScope : boost::noncopyable {
public:
    explicit PaintScope(HWND window) : m_window(window) { BeginPaint(m_window, &m_paint); }
    // Runs on every way out of onPaint, early returns included, as each BeginPaint needs its
    // EndPaint.
    ~PaintScope() { EndPaint(m_window, &m_paint); }
    HDC dc() const { return m_paint.hdc; }

private:
    HWND m_window;
    PAINTSTRUCT m_paint{};
};

}  // namespace

const Window::MessageHandler Window::messageHandlers[2] = {
    {WM_PAINT, &Window::onPaint},
    {WM_SETCURSOR, &Window::onSetCursor},
};

Window::Window(int left, int top, int right, int bottom)
    : m_surface(cegui::MemoryDc::bitmapSize(right - left, bottom - top)),
      m_offscreen(cegui::ScreenDc(), m_surface.bitmap(), true) {
    create(left, top, right, bottom);
}

Window::~Window() {
    // Done in the body, so that the members are still alive for the messages DestroyWindow sends
    // to windowProc.
    checkWin32Result(DestroyWindow(*this), "DestroyWindow(*this)", "UiWindow", __LINE__);
}

void Window::create(int left, int top, int right, int bottom) {
    const std::wstring className = cegui::registerWindowClass(&Window::windowProc, 0);
    // The address of this local may be passed because WM_CREATE is handled before CreateWindowExW
    // returns. Until that return m_handle is still null, which is why handlers work with the
    // window they are given.
    Window* self = this;
    m_handle = CreateWindowExW(windowExStyle, className.c_str(), L"Veltrix", windowStyle, left, top,
                               right - left, bottom - top, nullptr, nullptr, instance(), &self);
    m_layout = nullptr;
}

void Window::setLayout(WindowLayout* layout) {
    if (m_layout) {
        m_layout->setWindow(nullptr);
    }
    m_layout = layout;
    if (!m_layout) {
        return;
    }
    m_layout->setWindow(this);
    m_layout->paintBackground(m_offscreen);
    // No erase is requested, since onPaint covers the whole box from the surface.
    InvalidateRect(m_handle, nullptr, FALSE);
}

SIZE Window::clientSize() {
    RECT r{};
    checkWin32Result(GetClientRect(m_handle, &r), "::GetClientRect(window, &r)", "window",
                     __LINE__);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

POINT Window::clientToScreen(POINT point) {
    checkWin32Result(ClientToScreen(*this, &point), "ClientToScreen(*this, &point)", "UiWindow",
                     __LINE__);
    return point;
}

void Window::update() {
    if (!m_layout) {
        return;
    }
    // This is a copy, as paintBackground clears the pending rectangle. The clip confines the fill,
    // which is otherwise as large as the screen rectangle, and lets elements outside it be
    // skipped.
    if (const std::optional<RECT> background = m_layout->pendingBackground()) {
        cegui::ClipRegion clip(m_offscreen, *background);
        m_layout->paintBackground(m_offscreen);
    }
    if (const std::optional<RECT> foreground = m_layout->pendingForeground()) {
        InvalidateRect(m_handle, &*foreground, FALSE);
    }
}

LRESULT Window::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(
            window, GWL_USERDATA,
            reinterpret_cast<LONG_PTR>(*static_cast<Window**>(create->lpCreateParams)));
    }
    // Messages sent before WM_CREATE find a null pointer here and get the default handling.
    auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(window, GWL_USERDATA));
    return dispatchMessage(self, window, message, wParam, lParam);
}

LRESULT Window::dispatchMessage(Window* self, HWND window, UINT message, WPARAM wParam,
                                LPARAM lParam) {
    if (self) {
        for (const MessageHandler& entry : messageHandlers) {
            if (entry.message != message && entry.message != 0) {
                continue;
            }
            LRESULT result = 0;
            bool handled = true;
            (self->*entry.handler)(window, message, wParam, lParam, result, handled);
            // A handler that clears the flag lets the search go on to later entries and finally to
            // the default handling.
            if (handled) {
                return result;
            }
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void Window::onPaint(HWND window, UINT, WPARAM, LPARAM, LRESULT& result, bool& handled) {
    handled = true;
    result = 0;
    PaintScope paint(window);
    if (!m_layout) {
        return;  // validated by the paint scope, so that the paint is not repeated
    }
    RECT box{};
    GetClipBox(paint.dc(), &box);
    if (platform::gdi::isEmpty(box)) {
        return;
    }
    const SIZE size = cegui::MemoryDc::bitmapSize(box.right - box.left, box.bottom - box.top);
    cegui::MemoryDc frame(paint.dc(), WindowSurfaces::ofThisThread().frame(size), true);
    // The frame may be larger than the box: the paint is held to the box's surface size as on a
    // surface of its own.
    const cegui::ClipRegion onlyTheBox(frame, RECT{0, 0, size.cx, size.cy});
    // From here on the frame is addressed in window coordinates: for a box from (100, 50) to (300,
    // 150), the point (100, 50) falls on the frame's pixel (0, 0). Elements can thus draw at their
    // usual rectangles, and both copies name the same source point.
    cegui::setViewportOrigin(frame, POINT{-box.left, -box.top});
    cegui::bitBlt(frame, box, m_offscreen, POINT{box.left, box.top}, SRCCOPY);
    m_layout->paintForeground(frame);
    cegui::bitBlt(paint.dc(), box, frame, POINT{box.left, box.top}, SRCCOPY);
}

void Window::onSetCursor(HWND, UINT, WPARAM, LPARAM, LRESULT& result, bool& handled) {
    // Hides the cursor over the window. Reporting the message as handled keeps DefWindowProcW from
    // setting a cursor again.
    SetCursor(nullptr);
    result = 0;
    handled = true;
}

}  // namespace Ui
