#pragma once
// What a window layout knows of an element: how to draw it in each of the two passes, which passes
// it draws in, whether it wants animation ticks and whether it is visible.

#include "platform/gdi/Gdi.h"

namespace Ui {

class GuiElement {
public:
    // Layer bits answered by `layer`.
    static constexpr int backgroundLayer = 1;
    static constexpr int foregroundLayer = 2;

    explicit GuiElement(bool animated) : m_animated(animated) {}
    GuiElement(const GuiElement&) = delete;
    GuiElement& operator=(const GuiElement&) = delete;
    virtual ~GuiElement() = default;

    virtual void draw(HDC dc, const RECT& rect);
    virtual void drawBackground(HDC dc, const RECT& rect);
    virtual void drawForeground(HDC dc, const RECT& rect);
    virtual int layer() = 0;
    virtual void tick(bool& needsRedraw);
    virtual bool isVisible();

    // A foreground element with this flag is ticked by its layout.
    bool animated() const { return m_animated; }

private:
    const bool m_animated;
};

}  // namespace Ui
