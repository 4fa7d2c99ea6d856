#pragma once
// A region as a set of disjoint rectangles: enough for clip regions made of rectangle
// intersections and exclusions, and for the visible part of a window under others.

#include <vector>

#include "platform/gdi/GdiTypes.h"

namespace platform::gdi {

class RectSet {
public:
    RectSet() = default;
    explicit RectSet(const RECT& rect);

    const std::vector<RECT>& rects() const { return m_rects; }
    bool empty() const { return m_rects.empty(); }
    RECT bounds() const;
    bool intersects(const RECT& rect) const;
    bool contains(LONG x, LONG y) const;

    void intersect(const RECT& rect);
    void intersect(const RectSet& other);
    void subtract(const RECT& rect);
    void add(const RECT& rect);
    void offset(LONG dx, LONG dy);

private:
    std::vector<RECT> m_rects;
};

}  // namespace platform::gdi
