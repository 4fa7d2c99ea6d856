#pragma once
// Pixel geometry of lines and ellipses, in device coordinates.

#include <functional>
#include <optional>
#include <utility>

#include "platform/gdi/GdiTypes.h"

namespace platform::gdi::shapes {

// The points of a line from `from` towards `to`, end point excluded, in order; `plot` gets each
// point and its index along the line.
void linePoints(POINT from, POINT to, const std::function<void(LONG x, LONG y, int index)>& plot);

// The pixels of row `y` whose centres lie inside the ellipse inscribed in `box` (right and bottom
// excluded): the first and one past the last column, or none.
std::optional<std::pair<LONG, LONG>> ellipseRow(const RECT& box, LONG y);

}  // namespace platform::gdi::shapes
