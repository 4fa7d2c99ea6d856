/*
 * Makes the kinds of brush and turns a brush into a Pattern for a drawing call. A tile width of
 * zero is what marks a brush as solid. The tile is copied from the bitmap, so later drawing on
 * that bitmap doesn't change the brush.
 */
#include "platform/gdi/BrushObject.h"

#include "platform/gdi/Surface.h"

namespace platform::gdi {

std::shared_ptr<BrushObject> BrushObject::solid(COLORREF colour) {
    std::shared_ptr<BrushObject> brush(new BrushObject);
    brush->m_colour = colour & 0x00FFFFFF;
    return brush;
}

std::shared_ptr<BrushObject> BrushObject::hollow() {
    std::shared_ptr<BrushObject> brush(new BrushObject);
    brush->m_hollow = true;
    return brush;
}

std::shared_ptr<BrushObject> BrushObject::pattern(const Surface& bitmap) {
    std::shared_ptr<BrushObject> brush(new BrushObject);
    brush->m_width = bitmap.width();
    brush->m_height = bitmap.height();
    brush->m_monochrome = bitmap.isMonochrome();
    for (int y = 0; y < bitmap.height(); ++y) {
        brush->m_tile.insert(brush->m_tile.end(), bitmap.row(y), bitmap.row(y) + bitmap.width());
    }
    return brush;
}

std::optional<Pattern> BrushObject::resolve(COLORREF textColour, COLORREF backgroundColour,
                                            POINT brushOrigin) const {
    if (m_hollow) return std::nullopt;
    if (m_width == 0) return Pattern::solid(m_colour);
    std::vector<std::uint32_t> tile = m_tile;
    if (m_monochrome) {
        // Zero pixels take the text colour and others the background colour. This works on a copy
        // of the tile, so one brush can serve DCs with different colours.
        for (auto& pixel : tile) {
            pixel = (pixel ? backgroundColour : textColour) & 0x00FFFFFF;
        }
    }
    return Pattern(std::move(tile), m_width, m_height, brushOrigin);
}

}  // namespace platform::gdi
