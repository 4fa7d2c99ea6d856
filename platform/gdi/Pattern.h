#pragma once
// A brush as one drawing call uses it: a solid colour, or a tile repeated from the brush origin
// (in device coordinates), its colours already resolved against the DC.

#include <cstdint>
#include <vector>

#include "platform/gdi/GdiTypes.h"

namespace platform::gdi {

class Pattern {
public:
    static Pattern solid(COLORREF colour);
    Pattern(std::vector<std::uint32_t> tile, int width, int height, POINT origin);

    bool isSolid() const { return m_width == 0; }
    COLORREF colour() const { return m_colour; }
    // The pattern's pixels for device pixels x .. x + n - 1 of row y.
    void fillRow(LONG x, LONG y, int n, std::uint32_t* out) const;

private:
    Pattern() = default;

    COLORREF m_colour = 0;
    std::vector<std::uint32_t> m_tile;
    int m_width = 0;
    int m_height = 0;
    POINT m_origin{0, 0};
};

}  // namespace platform::gdi
