#pragma once
// One drawing call's view of a surface: device coordinates, the clip of the DC, and the access
// bracket of the surface. Every primitive writes through it, so clipping lives in one place.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/gdi/Pattern.h"
#include "platform/gdi/RasterOp.h"
#include "platform/gdi/RectSet.h"
#include "platform/gdi/Rects.h"
#include "platform/gdi/Surface.h"

namespace platform::gdi {

class Canvas {
public:
    // `clip` is in device coordinates and lies within the surface (device = surface - offset).
    Canvas(Surface& surface, POINT offset, RectSet clip)
        : m_surface(surface), m_offset(offset), m_clip(std::move(clip)), m_access(surface) {}

    Surface& surface() { return m_surface; }
    POINT offset() const { return m_offset; }
    const RectSet& clip() const { return m_clip; }

    // Calls fn(deviceY, deviceX, count, pixels) for each clipped run of `area`, pixels pointing at
    // the surface.
    template <class Fn>
    void forEachRow(const RECT& area, Fn&& fn) {
        for (const RECT& c : m_clip.rects()) {
            RECT r = intersection(area, c);
            if (isEmpty(r)) continue;
            m_access.wrote(platform::gdi::offset(r, m_offset.x, m_offset.y));
            const int n = static_cast<int>(r.right - r.left);
            for (LONG y = r.top; y < r.bottom; ++y) {
                fn(y, r.left, n, m_surface.row(y + m_offset.y) + (r.left + m_offset.x));
            }
        }
    }

    void fill(const RECT& area, const Pattern& pattern, RasterOp op = ropPatternCopy);
    void fill(const RECT& area, COLORREF colour) { fill(area, Pattern::solid(colour)); }
    void plot(LONG x, LONG y, COLORREF colour) { fill(RECT{x, y, x + 1, y + 1}, colour); }

private:
    Surface& m_surface;
    POINT m_offset;
    RectSet m_clip;
    SurfaceAccess m_access;
    std::vector<std::uint32_t> m_scratch;
};

}  // namespace platform::gdi
