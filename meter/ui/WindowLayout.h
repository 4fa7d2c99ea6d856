#pragma once
// The elements of one view with their rectangles, painted in two layers. The background layer
// (frames, scales, captions, menus) is painted into the window's own surface and repainted only
// where something on it changed; the foreground layer (readings, needles, traces) is painted over
// a copy of the background at every paint. The layout gathers what waits to be repainted in one
// bounding rectangle per layer until the window paints it.
//
// The layout holds its elements by plain pointer (their owner is the script layout deriving from
// it) and knows its window only while a window shows it. Everything runs on the "UI" thread.

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace Ui {

class GuiElement;
class WindowInterface;

class WindowLayout {
public:
    struct Entry {
        RECT rect;
        GuiElement* element;
    };

    WindowLayout() = default;
    virtual ~WindowLayout() = default;
    WindowLayout(const WindowLayout&) = delete;
    WindowLayout& operator=(const WindowLayout&) = delete;

    // Appends the element and files it into the layers its mask names; an animated element is
    // ticked only when it is on the foreground layer.
    void addElement(const RECT& rect, GuiElement* element);
    // Gives the element's entry a new rectangle, in place (its order and layers stay).
    void moveElement(const GuiElement* element, const RECT& rect);

    // Fills the whole display with the background colour, then draws the visible background
    // elements that lie in the DC's clip; empties the pending background.
    virtual void paintBackground(HDC dc);
    // Draws the visible foreground elements over what the DC holds; empties the pending foreground.
    virtual void paintForeground(HDC dc);
    // Advances the animated elements and repaints those that ask for it.
    virtual void tick();

    const Entry* findEntry(const GuiElement* element) const;
    // The element's rectangle, all zero when it has no entry.
    RECT elementRect(const GuiElement* element) const;
    const std::vector<Entry>& entries() const { return m_entries; }

    void invalidateForeground(const RECT& rect);
    // Both layers.
    void invalidateAll(const RECT& rect);
    // Every layer the element draws in; nothing when it has no entry.
    void invalidateElement(const GuiElement* element);
    void invalidateElementForeground(const GuiElement* element);

    std::optional<RECT> pendingBackground() const { return m_pendingBackground; }
    std::optional<RECT> pendingForeground() const { return m_pendingForeground; }

    void setWindow(WindowInterface* window) { m_window = window; }
    WindowInterface* window() const { return m_window; }

    COLORREF backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(COLORREF colour) { m_backgroundColor = colour; }

private:
    void paintLayer(HDC dc, const std::vector<std::size_t>& indexes,
                    void (GuiElement::*draw)(HDC, const RECT&));
    static void widen(std::optional<RECT>& pending, const RECT& rect);

    COLORREF m_backgroundColor = RGB(255, 255, 255);
    std::vector<Entry> m_entries;
    std::vector<std::size_t> m_backgroundEntries;
    std::vector<std::size_t> m_foregroundEntries;
    std::vector<std::size_t> m_animatedEntries;
    std::optional<RECT> m_pendingBackground;
    std::optional<RECT> m_pendingForeground;
    WindowInterface* m_window = nullptr;
};

}  // namespace Ui
