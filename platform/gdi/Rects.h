#pragma once
// Rectangle helpers. Rectangles exclude their right and bottom edges; a rectangle with no width or
// no height is empty and contributes nothing to a union.

#include "platform/gdi/GdiTypes.h"

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(LPRECT rect);
BOOL CopyRect(LPRECT destination, const RECT* source);
BOOL IsRectEmpty(const RECT* rect);
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL PtInRect(const RECT* rect, POINT point);
BOOL OffsetRect(LPRECT rect, int dx, int dy);
BOOL InflateRect(LPRECT rect, int dx, int dy);
// Both give (0, 0, 0, 0) and FALSE when the result is empty.
BOOL IntersectRect(LPRECT destination, const RECT* a, const RECT* b);
BOOL UnionRect(LPRECT destination, const RECT* a, const RECT* b);

namespace platform::gdi {

inline bool isEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
inline LONG width(const RECT& r) { return r.right - r.left; }
inline LONG height(const RECT& r) { return r.bottom - r.top; }
// Empty when they do not overlap (then all zero).
RECT intersection(const RECT& a, const RECT& b);
// Empty rectangles contribute nothing.
RECT unionOf(const RECT& a, const RECT& b);
inline RECT offset(RECT r, LONG dx, LONG dy) { return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

}  // namespace platform::gdi
