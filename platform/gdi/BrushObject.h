#pragma once
// HBRUSH: solid, hollow, or a pattern taken from a bitmap at creation.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gdi/GdiObject.h"
#include "platform/gdi/Pattern.h"

namespace platform::gdi {

class Surface;

class BrushObject final : public GdiObject {
public:
    static std::shared_ptr<BrushObject> solid(COLORREF colour);
    static std::shared_ptr<BrushObject> hollow();
    // A copy of the bitmap's pixels; a monochrome bitmap takes the DC's colours when used.
    static std::shared_ptr<BrushObject> pattern(const Surface& bitmap);

    Kind kind() const override { return Kind::brush; }
    bool isHollow() const { return m_hollow; }
    // None for a hollow brush.
    std::optional<Pattern> resolve(COLORREF textColour, COLORREF backgroundColour,
                                   POINT brushOrigin) const;

private:
    BrushObject() = default;

    bool m_hollow = false;
    COLORREF m_colour = 0;
    std::vector<std::uint32_t> m_tile;
    int m_width = 0;
    int m_height = 0;
    bool m_monochrome = false;
};

}  // namespace platform::gdi
