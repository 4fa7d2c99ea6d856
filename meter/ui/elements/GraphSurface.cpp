/*
 * Keeps a bitmap one pixel smaller each way than its element, for graphs to draw in and copy out
 * column by column. The stored width and height bound clearing, copying and the row arithmetic, so
 * resizing updates them before it clears.
 */
#include "meter/ui/elements/GraphSurface.h"

#include <algorithm>
#include <cmath>

#include "meter/ui/cegui/ScreenDc.h"
#include "meter/ui/cegui/dcDraw.h"
#include "meter/ui/elements/PixelMath.h"

namespace Ui {

GraphSurface::GraphSurface() : m_surface(cegui::ScreenDc(), 1, 1) {}

void GraphSurface::resize(HDC dc, int elementWidth, int elementHeight, COLORREF background) {
    m_width = std::max(0, elementWidth - 1);
    m_height = std::max(0, elementHeight - 1);
    m_surface.resize(dc, m_width, m_height);
    clear(background);
}

void GraphSurface::fill(const RECT& rect, COLORREF colour) const {
    cegui::fillRect(m_surface, rect, colour);
}

void GraphSurface::copyTo(HDC dc, POINT at, int sourceX, int columns) const {
    cegui::bitBlt(dc, RECT{at.x, at.y, at.x + columns, at.y + m_height}, m_surface,
                  POINT{sourceX, 0}, SRCCOPY);
}

// Not-a-number fails both comparisons and comes back unchanged.
double GraphSurface::clamp(double value, const Scale& scale) {
    if (value > scale.maximum)
        value = scale.maximum;
    if (value < scale.minimum)
        value = scale.minimum;
    return value;
}

// Nothing is clamped here, so callers pass values through clamp first. With 100 rows, fraction 0
// gives row 99, 0.5 gives 49 and 1 gives -1, which is moved to 0.
int GraphSurface::rowOf(double value, const Scale& scale) const {
    double fraction = (value - scale.minimum) / (scale.maximum - scale.minimum);
    // Equal limits give 0 / 0 or an infinite fraction: the value is drawn at the minimum.
    if (!std::isfinite(fraction))
        fraction = 0;
    const int row = m_height - toPixel(fraction * m_height) - 1;
    // The maximum itself would fall on the row above the plot.
    return row == -1 ? 0 : row;
}

}  // namespace Ui
