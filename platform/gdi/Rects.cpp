/*
 * Does the rectangle arithmetic once, in helpers that work on values, and wraps it in the Win32
 * calls, which add the null checks and the BOOL results.
 */
#include "platform/gdi/Rects.h"

#include <algorithm>

namespace platform::gdi {

// The larger of the near edges and the smaller of the far ones: spans 0..4 and 6..9 give left 6
// and right 4, an inverted rectangle that is turned into zeros.
RECT intersection(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    return isEmpty(r) ? RECT{0, 0, 0, 0} : r;
}

RECT unionOf(const RECT& a, const RECT& b) {
    if (isEmpty(a)) {
        return isEmpty(b) ? RECT{0, 0, 0, 0} : b;
    }
    if (isEmpty(b)) {
        return a;
    }
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

}  // namespace platform::gdi

using namespace platform::gdi;

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
    if (!rect) return FALSE;
    *rect = {left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }

BOOL CopyRect(LPRECT destination, const RECT* source) {
    if (!destination || !source) return FALSE;
    *destination = *source;
    return TRUE;
}

BOOL IsRectEmpty(const RECT* rect) { return !rect || isEmpty(*rect); }

// Two null pointers do not count as equal.
BOOL EqualRect(const RECT* a, const RECT* b) { return a && b && *a == *b; }

BOOL PtInRect(const RECT* rect, POINT p) {
    return rect && p.x >= rect->left && p.x < rect->right && p.y >= rect->top && p.y < rect->bottom;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
    if (!rect) return FALSE;
    *rect = offset(*rect, dx, dy);
    return TRUE;
}

// Negative amounts shrink the rectangle; shrunk past its middle, it is stored inverted, which
// isEmpty reports as empty.
BOOL InflateRect(LPRECT rect, int dx, int dy) {
    if (!rect) return FALSE;
    *rect = {rect->left - dx, rect->top - dy, rect->right + dx, rect->bottom + dy};
    return TRUE;
}

// The helper returns a value before anything is stored, so the destination may be one of the
// inputs.
BOOL IntersectRect(LPRECT destination, const RECT* a, const RECT* b) {
    if (!destination || !a || !b) return FALSE;
    *destination = intersection(*a, *b);
    return !isEmpty(*destination);
}

BOOL UnionRect(LPRECT destination, const RECT* a, const RECT* b) {
    if (!destination || !a || !b) return FALSE;
    *destination = unionOf(*a, *b);
    return !isEmpty(*destination);
}
