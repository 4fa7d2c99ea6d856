#pragma once
// The window classes and the windows of the process, with the windows' z-order (bottom first). One
// lock guards them; window procedures are always called outside it.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/RectSet.h"
#include "platform/user/Window.h"

namespace platform::user {

class WindowManager {
public:
    static WindowManager& instance();

    struct WindowClass {
        UINT style;
        WNDPROC procedure;
    };

    ATOM registerClass(const std::wstring& name, const WindowClass& windowClass);
    bool unregisterClass(const std::wstring& name);
    std::optional<WindowClass> findClass(const std::wstring& name);

    std::shared_ptr<Window> add(std::unique_ptr<Window> window);
    std::shared_ptr<Window> find(HWND handle);
    // Takes the window out of the z-order and invalidates what it uncovers.
    void remove(HWND handle);
    void setVisible(HWND handle, bool visible);

    // Client coordinates: the part of the window that no visible window above it covers.
    gdi::RectSet visibleRegion(const Window& window);
    // Adds `rect` (client coordinates; null = all) to the update region.
    void invalidate(Window& window, const RECT* rect);
    void validate(Window& window, const RECT* rect);
    RECT updateRect(Window& window);
    std::shared_ptr<Window> topmostVisible();
    // Every window, top first.
    std::vector<HWND> handles();

private:
    WindowManager() = default;
    // With the lock held: the screen area `area` has been uncovered; the windows below repaint.
    void uncover(const RECT& area, std::size_t below);

    std::mutex m_lock;
    std::map<std::wstring, WindowClass> m_classes;
    ATOM m_nextAtom = 0xC000;
    std::map<HWND, std::shared_ptr<Window>> m_windows;
    std::vector<Window*> m_zOrder;  // bottom first
};

}  // namespace platform::user
