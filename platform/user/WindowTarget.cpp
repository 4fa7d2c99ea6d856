/*
 * Places a DC on the one screen surface: the window's corner is its origin, and the WindowManager
 * works out its clip on each request, so changes in the z-order take effect.
 */
#include "platform/user/WindowTarget.h"

#include "platform/user/Screen.h"
#include "platform/user/WindowManager.h"

namespace platform::user {

WindowTarget::WindowTarget(std::shared_ptr<Window> window, std::optional<RECT> paintArea)
    : m_window(std::move(window)), m_paintArea(paintArea) {}

std::shared_ptr<gdi::Surface> WindowTarget::surface() { return Screen::instance().surface(); }

POINT WindowTarget::surfaceOffset() { return m_window ? POINT{m_window->rect.left, m_window->rect.top} : POINT{0, 0}; }

RECT WindowTarget::deviceArea() { return m_window ? m_window->clientRect() : RECT{0, 0, screenWidth, screenHeight}; }

gdi::RectSet WindowTarget::visibleRegion() {
    if (!m_window) return gdi::RectSet(deviceArea());
    gdi::RectSet region = WindowManager::instance().visibleRegion(*m_window);
    // Both are in client coordinates, so they intersect without shifting.
    if (m_paintArea) region.intersect(*m_paintArea);
    return region;
}

}  // namespace platform::user
