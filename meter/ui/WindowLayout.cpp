/*
 * Keeps the placed elements of a view, paints them layer by layer and gathers what needs
 * repainting. A change widens a pending rectangle and calls the window's update(), which reads the
 * pending areas and has them painted through paintBackground and paintForeground; these clear them
 * again. The layer lists hold indexes into the one entry list.
 */
#include "meter/ui/WindowLayout.h"

#include "meter/ui/ScreenGeometry.h"
#include "meter/ui/WindowInterface.h"
#include "meter/ui/cegui/GuiElement.h"
#include "meter/ui/cegui/dcDraw.h"

namespace Ui {

void WindowLayout::addElement(const RECT& rect, GuiElement* element) {
    // Indexes stay valid when the vector grows, and a moved rectangle is seen by every list. The
    // layer is read once here; an element on both layers enters both lists, and one without a
    // foreground is never ticked.
    const std::size_t index = m_entries.size();
    m_entries.push_back(Entry{rect, element});
    const int layer = element->layer();
    if (layer & GuiElement::backgroundLayer) {
        m_backgroundEntries.push_back(index);
    }
    if (layer & GuiElement::foregroundLayer) {
        m_foregroundEntries.push_back(index);
        if (element->animated()) {
            m_animatedEntries.push_back(index);
        }
    }
}

void WindowLayout::moveElement(const GuiElement* element, const RECT& rect) {
    for (Entry& entry : m_entries) {
        if (entry.element == element) {
            // Nothing is invalidated here, so neither the old nor the new place is repainted until
            // that is requested.
            entry.rect = rect;
            return;
        }
    }
}

void WindowLayout::paintBackground(HDC dc) {
    // Cleared before drawing, so that a request made by an element while it draws is not lost.
    m_pendingBackground.reset();
    cegui::fillRect(dc, screenRect, m_backgroundColor);
    paintLayer(dc, m_backgroundEntries, &GuiElement::drawBackground);
}

void WindowLayout::paintForeground(HDC dc) {
    m_pendingForeground.reset();
    paintLayer(dc, m_foregroundEntries, &GuiElement::drawForeground);
}

void WindowLayout::paintLayer(HDC dc, const std::vector<std::size_t>& indexes,
                              void (GuiElement::*draw)(HDC, const RECT&)) {
    // Entries are drawn in the order they were added, so later ones cover earlier ones.
    for (const std::size_t index : indexes) {
        const Entry& entry = m_entries.at(index);
        // Elements outside the part being painted are not asked anything, not even visibility.
        if (RectVisible(dc, &entry.rect) && entry.element->isVisible()) {
            (entry.element->*draw)(dc, entry.rect);
        }
    }
}

void WindowLayout::tick() {
    for (const std::size_t index : m_animatedEntries) {
        const Entry& entry = m_entries.at(index);
        bool needsRedraw = false;
        entry.element->tick(needsRedraw);
        if (needsRedraw) {
            invalidateForeground(entry.rect);
        }
    }
}

const WindowLayout::Entry* WindowLayout::findEntry(const GuiElement* element) const {
    for (const Entry& entry : m_entries) {
        if (entry.element == element) {
            return &entry;
        }
    }
    return nullptr;
}

RECT WindowLayout::elementRect(const GuiElement* element) const {
    const Entry* entry = findEntry(element);
    return entry ? entry->rect : RECT{0, 0, 0, 0};
}

void WindowLayout::widen(std::optional<RECT>& pending, const RECT& rect) {
    if (!pending) {
        pending = rect;
        return;
    }
    RECT united;
    // One bounding rectangle is kept, not a list: (0, 0, 10, 10) and (90, 90, 100, 100) become (0,
    // 0, 100, 100), with the space between repainted too.
    UnionRect(&united, &*pending, &rect);
    pending = united;
}

void WindowLayout::invalidateForeground(const RECT& rect) {
    widen(m_pendingForeground, rect);
    if (m_window) {
        m_window->update();
    }
}

void WindowLayout::invalidateAll(const RECT& rect) {
    // The background comes first, because invalidateForeground already calls update(), which must
    // find both areas pending.
    widen(m_pendingBackground, rect);
    invalidateForeground(rect);
}

void WindowLayout::invalidateElement(const GuiElement* element) {
    const Entry* entry = findEntry(element);
    if (!entry) {
        return;
    }
    // An element on both layers takes this branch, which renews its foreground as well.
    if (entry->element->layer() & GuiElement::backgroundLayer) {
        invalidateAll(entry->rect);
    } else {
        invalidateForeground(entry->rect);
    }
}

void WindowLayout::invalidateElementForeground(const GuiElement* element) {
    if (const Entry* entry = findEntry(element)) {
        invalidateForeground(entry->rect);
    }
}

}  // namespace Ui
