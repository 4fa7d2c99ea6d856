/*
 * Works out which pixels lines and ellipses cover, without drawing: lines go to a callback point
 * by point, ellipses come back as one column span per row.
 */
#include "platform/gdi/Shapes.h"

#include <cmath>
#include <cstdlib>

namespace platform::gdi::shapes {

// Integer error stepping, with dy kept negative. From (0, 0) to (3, 1) it plots (0, 0), (1, 0) and
// (2, 1); equal end points plot nothing.
void linePoints(POINT from, POINT to, const std::function<void(LONG x, LONG y, int index)>& plot) {
    LONG dx = std::abs(to.x - from.x);
    LONG dy = -std::abs(to.y - from.y);
    const LONG sx = from.x < to.x ? 1 : -1;
    const LONG sy = from.y < to.y ? 1 : -1;
    LONG error = dx + dy;
    LONG x = from.x;
    LONG y = from.y;
    for (int index = 0; x != to.x || y != to.y; ++index) {
        plot(x, y, index);
        const LONG twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += sx;
        }
        if (twice <= dx) {
            error += dx;
            y += sy;
        }
    }
}

// For a 4 x 4 box at the origin, row 0 has half = 1.32 around cx = 2, giving columns 1 and 2,
// returned as {1, 3}.
std::optional<std::pair<LONG, LONG>> ellipseRow(const RECT& box, LONG y) {
    if (box.right <= box.left || box.bottom <= box.top || y < box.top || y >= box.bottom) {
        return std::nullopt;
    }
    const double rx = (box.right - box.left) / 2.0;
    const double ry = (box.bottom - box.top) / 2.0;
    const double cx = box.left + rx;
    const double cy = box.top + ry;
    const double dy = (y + 0.5 - cy) / ry;
    const double rest = 1.0 - dy * dy;
    if (rest < 0) return std::nullopt;
    const double half = rx * std::sqrt(rest);
    // Columns whose centre x + 0.5 lies within [cx - half, cx + half].
    const double epsilon = 1e-9;
    LONG first = static_cast<LONG>(std::ceil(cx - half - 0.5 - epsilon));
    LONG last = static_cast<LONG>(std::floor(cx + half - 0.5 + epsilon));
    if (last < first) return std::nullopt;
    return std::make_pair(first, last + 1);
}

}  // namespace platform::gdi::shapes
