/*
 * Keeps the class table, the handle map that owns the windows, and the z-order of raw pointers
 * into it. Adding and removing change map and z-order together under one lock, so each pointer in
 * the order has its owner in the map. Showing, hiding, removing and invalidating windows end in a
 * change to a window's update rectangle, paired with setNeedsPaint on its queue, which is how a
 * WM_PAINT comes about. The lock is not recursive, so code that holds it must not call the public
 * methods that take it.
 */
#include "platform/user/WindowManager.h"

#include <algorithm>
#include <cwctype>

#include "platform/gdi/Canvas.h"
#include "platform/gdi/Rects.h"
#include "platform/user/Screen.h"
#include "platform/user/Windows.h"

namespace platform::user {

using gdi::intersection;
using gdi::isEmpty;
using gdi::offset;

WindowManager& WindowManager::instance() {
    static WindowManager manager;
    return manager;
}

// Returns 0 for a name already taken. Atoms are not stored: classes are found by name alone, and a
// name registered again gets a new atom.
ATOM WindowManager::registerClass(const std::wstring& name, const WindowClass& windowClass) {
    std::lock_guard lock(m_lock);
    if (m_classes.count(name)) return 0;
    m_classes.emplace(name, windowClass);
    return m_nextAtom++;
}

bool WindowManager::unregisterClass(const std::wstring& name) {
    std::lock_guard lock(m_lock);
    return m_classes.erase(name) > 0;
}

std::optional<WindowManager::WindowClass> WindowManager::findClass(const std::wstring& name) {
    std::lock_guard lock(m_lock);
    auto it = m_classes.find(name);
    // Registered names match exactly and come first, so a program's own "STATIC" wins over the
    // predefined class, which matches in any case.
    if (it != m_classes.end()) return it->second;
    // The system's predefined class of plain windows; the class library subclasses it.
    if (name.size() == 6 && std::equal(name.begin(), name.end(), L"STATIC", [](wchar_t a, wchar_t b) {
            return std::towupper(static_cast<wint_t>(a)) == static_cast<wint_t>(b);
        })) {
        return WindowClass{0, &DefWindowProcW};
    }
    return std::nullopt;
}

std::vector<HWND> WindowManager::handles() {
    std::lock_guard lock(m_lock);
    std::vector<HWND> result;
    for (auto it = m_zOrder.rbegin(); it != m_zOrder.rend(); ++it) {
        result.push_back((*it)->handle());
    }
    return result;
}

std::shared_ptr<Window> WindowManager::add(std::unique_ptr<Window> window) {
    // The handle is the object's address, which stays the same when ownership moves to the shared
    // pointer.
    std::shared_ptr<Window> shared(std::move(window));
    std::lock_guard lock(m_lock);
    m_windows.emplace(shared->handle(), shared);
    // Topmost windows stay above the others; a newer window goes above those of its kind.
    auto position = m_zOrder.end();
    if (!(shared->exStyle & WS_EX_TOPMOST)) {
        // An ordinary window goes just before the first topmost one: with A, B and topmost T in
        // the order, a new C gives A, B, C, T. With no topmost window it goes to the end.
        position = std::find_if(m_zOrder.begin(), m_zOrder.end(),
                                [](const Window* w) { return (w->exStyle & WS_EX_TOPMOST) != 0; });
    }
    m_zOrder.insert(position, shared.get());
    return shared;
}

std::shared_ptr<Window> WindowManager::find(HWND handle) {
    std::lock_guard lock(m_lock);
    auto it = m_windows.find(handle);
    return it == m_windows.end() ? nullptr : it->second;
}

// Walks down from the window just under position `below`, adding to each visible window the part
// of `area` it overlaps. It edits the update rectangles directly, as invalidate would take the
// held lock again.
void WindowManager::uncover(const RECT& area, std::size_t below) {
    gdi::RectSet bare(area);
    for (std::size_t i = below; i-- > 0;) {
        Window& w = *m_zOrder[i];
        if (!w.visible) continue;
        RECT part = intersection(area, w.rect);
        if (isEmpty(part)) continue;
        // Update rectangles are in client coordinates. For area {50, 50, 90, 90} and a window at
        // {60, 40, 200, 100} the part is {60, 50, 90, 90}, which becomes {0, 10, 30, 50}.
        RECT client = offset(part, -w.rect.left, -w.rect.top);
        w.update = gdi::unionOf(w.update, client);
        w.queue->setNeedsPaint(w.handle(), true);
        bare.subtract(w.rect);
    }
    if (bare.empty()) return;
    // What no window covers any more shows the black of the empty screen.
    auto surface = Screen::instance().surface();
    // The fill names the whole area, but the clip limits it to `bare` within the surface, as
    // windows may reach past the screen's edge.
    gdi::Canvas canvas(*surface, POINT{0, 0}, [&] {
        gdi::RectSet clip = bare;
        clip.intersect(surface->bounds());
        return clip;
    }());
    canvas.fill(area, RGB(0, 0, 0));
}

void WindowManager::remove(HWND handle) {
    std::shared_ptr<Window> window;
    {
        std::lock_guard lock(m_lock);
        auto it = m_windows.find(handle);
        if (it == m_windows.end()) return;
        // Holds the window past its erasure from the map, since the z-order, uncover and the queue
        // call below still need it.
        window = it->second;
        m_windows.erase(it);
        auto z = std::find(m_zOrder.begin(), m_zOrder.end(), window.get());
        const std::size_t index = static_cast<std::size_t>(z - m_zOrder.begin());
        m_zOrder.erase(z);
        // With the window gone from the order, its old index is the number of windows below it,
        // which is what uncover expects.
        if (window->visible) uncover(window->rect, index);
    }
    window->queue->forgetWindow(handle);
}

void WindowManager::setVisible(HWND handle, bool visible) {
    std::lock_guard lock(m_lock);
    auto it = m_windows.find(handle);
    if (it == m_windows.end() || it->second->visible == visible) return;
    Window& w = *it->second;
    w.visible = visible;
    if (visible) {
        // A hidden window collects no invalidations, so showing it must mark all of its client
        // area.
        w.update = w.clientRect();
        w.queue->setNeedsPaint(w.handle(), true);
    } else {
        w.update = {0, 0, 0, 0};
        w.queue->setNeedsPaint(w.handle(), false);
        auto z = std::find(m_zOrder.begin(), m_zOrder.end(), &w);
        uncover(w.rect, static_cast<std::size_t>(z - m_zOrder.begin()));
    }
}

gdi::RectSet WindowManager::visibleRegion(const Window& window) {
    std::lock_guard lock(m_lock);
    // A DC can outlive its window's removal, and `visible` is not reset then, so the map is
    // checked too; an empty region stops such a DC from drawing.
    if (!window.visible || !m_windows.count(window.handle())) return {};
    gdi::RectSet region(window.rect);
    auto z = std::find(m_zOrder.begin(), m_zOrder.end(), &window);
    for (auto it = z == m_zOrder.end() ? z : z + 1; it != m_zOrder.end(); ++it) {
        if ((*it)->visible) region.subtract((*it)->rect);
    }
    region.offset(-window.rect.left, -window.rect.top);
    return region;
}

void WindowManager::invalidate(Window& window, const RECT* rect) {
    std::lock_guard lock(m_lock);
    if (!window.visible) return;
    RECT area = rect ? intersection(*rect, window.clientRect()) : window.clientRect();
    if (isEmpty(area)) return;
    window.update = gdi::unionOf(window.update, area);
    window.queue->setNeedsPaint(window.handle(), true);
}

void WindowManager::validate(Window& window, const RECT* rect) {
    // The union equals `rect` only if `rect` contains the update rectangle. With {10, 10, 50, 50}
    // pending, validating {0, 0, 30, 60} changes nothing, while {0, 0, 60, 60} empties it.
    std::lock_guard lock(m_lock);
    // A bounding rectangle cannot lose a part: it empties only when the whole of it is validated.
    if (rect && !(gdi::unionOf(*rect, window.update) == *rect)) return;
    window.update = {0, 0, 0, 0};
    window.queue->setNeedsPaint(window.handle(), false);
}

RECT WindowManager::updateRect(Window& window) {
    std::lock_guard lock(m_lock);
    return window.update;
}

std::shared_ptr<Window> WindowManager::topmostVisible() {
    std::lock_guard lock(m_lock);
    for (auto it = m_zOrder.rbegin(); it != m_zOrder.rend(); ++it) {
        // The map turns the raw pointer back into a shared one, so the window outlives the lock
        // for the caller.
        if ((*it)->visible) return m_windows.at((*it)->handle());
    }
    return nullptr;
}

}  // namespace platform::user
