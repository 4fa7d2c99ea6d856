/*
 * Sets a pen's values once, at construction, and afterwards only hands them back.
 */
#pragma once
// HPEN: style, width (0 draws one pixel wide) and colour.

#include "platform/gdi/GdiObject.h"
#include "platform/gdi/GdiTypes.h"

namespace platform::gdi {

class PenObject final : public GdiObject {
public:
    // Negative widths also become 1, and the colour's top byte is dropped: 0xFF112233 is kept as
    // 0x00112233.
    PenObject(int style, int width, COLORREF colour)
        : m_style(style), m_width(width < 1 ? 1 : width), m_colour(colour & 0x00FFFFFF) {}
    Kind kind() const override { return Kind::pen; }

    int style() const { return m_style; }
    int width() const { return m_width; }
    COLORREF colour() const { return m_colour; }

private:
    int m_style;
    int m_width;
    COLORREF m_colour;
};

}  // namespace platform::gdi
