/*
 * Keeps a region as a list of non-empty rectangles that share no pixel. Cutting and intersecting
 * build a new list and then replace the old one, while adding first cuts the new rectangle out of
 * the old pieces so that they stay disjoint. Touching pieces are not merged, so the same area can
 * be held in different numbers of rectangles.
 */
#include "platform/gdi/RectSet.h"

#include "platform/gdi/Rects.h"

namespace platform::gdi {

RectSet::RectSet(const RECT& rect) {
    if (!isEmpty(rect)) m_rects.push_back(rect);
}

RECT RectSet::bounds() const {
    RECT b{0, 0, 0, 0};
    for (const RECT& r : m_rects) b = unionOf(b, r);
    return b;
}

bool RectSet::intersects(const RECT& rect) const {
    for (const RECT& r : m_rects) {
        if (!isEmpty(intersection(r, rect))) return true;
    }
    return false;
}

bool RectSet::contains(LONG x, LONG y) const {
    for (const RECT& r : m_rects) {
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    }
    return false;
}

void RectSet::intersect(const RECT& rect) {
    std::vector<RECT> result;
    for (const RECT& r : m_rects) {
        RECT i = intersection(r, rect);
        if (!isEmpty(i)) result.push_back(i);
    }
    m_rects = std::move(result);
}

// Both lists are disjoint, so the pairwise overlaps are disjoint too and need no further cutting.
void RectSet::intersect(const RectSet& other) {
    std::vector<RECT> result;
    for (const RECT& a : m_rects) {
        for (const RECT& b : other.m_rects) {
            RECT i = intersection(a, b);
            if (!isEmpty(i)) result.push_back(i);
        }
    }
    m_rects = std::move(result);
}

// Cutting {2, 3, 5, 6} out of {0, 0, 10, 10} leaves {0, 0, 10, 3}, {0, 6, 10, 10}, {0, 3, 2, 6}
// and {5, 3, 10, 6}.
void RectSet::subtract(const RECT& cut) {
    if (isEmpty(cut)) return;
    std::vector<RECT> result;
    for (const RECT& r : m_rects) {
        RECT i = intersection(r, cut);
        if (isEmpty(i)) {
            result.push_back(r);
            continue;
        }
        // Up to four pieces: above, below, and left and right of the cut within its rows.
        if (r.top < i.top) result.push_back({r.left, r.top, r.right, i.top});
        if (i.bottom < r.bottom) result.push_back({r.left, i.bottom, r.right, r.bottom});
        if (r.left < i.left) result.push_back({r.left, i.top, i.left, i.bottom});
        if (i.right < r.right) result.push_back({i.right, i.top, r.right, i.bottom});
    }
    m_rects = std::move(result);
}

void RectSet::add(const RECT& rect) {
    if (isEmpty(rect)) return;
    subtract(rect);
    m_rects.push_back(rect);
}

void RectSet::offset(LONG dx, LONG dy) {
    // Qualified because the member of the same name hides the free function.
    for (RECT& r : m_rects) r = platform::gdi::offset(r, dx, dy);
}

}  // namespace platform::gdi
