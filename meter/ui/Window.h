#pragma once
// A top-level window of the display: a visible, top-most pop-up on its rectangle of the screen,
// with its own surface that holds the background layer of the layout it shows. The layout's
// pending background is repainted into that surface; a paint copies the part to repaint into a
// frame, draws the foreground layer over it there and copies the result to the screen, so that
// what is shown never flickers through a half-drawn state. The surface and the frame are kept
// between the windows of successive views (WindowSurfaces).
//
// Made, used and destroyed on the "UI" thread (a window belongs to the thread that created it).
// The layout is not owned: a window is destroyed, or given another layout, before its layout ends.

#include <boost/noncopyable.hpp>

#include "meter/ui/WindowInterface.h"
#include "meter/ui/WindowSurfaces.h"
#include "meter/ui/cegui/MemoryDc.h"
#include "platform/user/Windows.h"

namespace Ui {

class WindowLayout;

class Window final : private WindowInterface, boost::noncopyable {
public:
    Window(int left, int top, int right, int bottom);
    ~Window();

    // Detaches the layout shown before; attaches `layout` (null only detaches), paints its
    // background and invalidates the whole window.
    void setLayout(WindowLayout* layout);
    WindowLayout* layout() const { return m_layout; }

    SIZE clientSize() override;
    void update() override;
    POINT clientToScreen(POINT point) override;

    HWND handle() const { return m_handle; }
    operator HWND() const { return m_handle; }

private:
    using Handler = void (Window::*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     LRESULT& result, bool& handled);
    struct MessageHandler {
        UINT message;  // 0 matches every message
        Handler handler;
    };
    static const MessageHandler messageHandlers[2];

    void create(int left, int top, int right, int bottom);
    static LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT dispatchMessage(Window* self, HWND window, UINT message, WPARAM wParam,
                                   LPARAM lParam);
    void onPaint(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                 bool& handled);
    void onSetCursor(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                     bool& handled);

    // Before the context that selects it: it goes back once the context has let it go.
    WindowSurfaces::Lease m_surface;
    cegui::MemoryDc m_offscreen;
    HWND m_handle = nullptr;
    WindowLayout* m_layout = nullptr;
};

}  // namespace Ui
