#pragma once
// The off-screen plot of the line graph and the pulse chart: a surface one pixel narrower and one
// pixel lower than the element (the value axis takes the left column, the time axis the bottom
// row), which the graphs draw into as readings arrive and copy to the screen in the foreground
// pass. Also the value-to-row arithmetic both graphs share.

#include <boost/noncopyable.hpp>

#include "meter/ui/cegui/MemoryDc.h"
#include "platform/gdi/Gdi.h"

namespace Ui {

class GraphSurface : boost::noncopyable {
public:
    struct Scale {
        double minimum = 0;
        double maximum = 0;
    };

    // A 1 x 1 surface compatible with the screen, until the element is sized.
    GraphSurface();

    // A new, cleared surface for an element of that size; an element smaller than 1 x 1 gives an
    // empty plot rather than a negative one.
    void resize(HDC dc, int elementWidth, int elementHeight, COLORREF background);
    int width() const { return m_width; }
    int height() const { return m_height; }
    HDC dc() const { return m_surface; }

    void fill(const RECT& rect, COLORREF colour) const;
    void clear(COLORREF colour) const { fill(RECT{0, 0, m_width, m_height}, colour); }
    // The columns from `sourceX`, `columns` wide, to `at` on `dc`.
    void copyTo(HDC dc, POINT at, int sourceX, int columns) const;

    // The value held within the scale: above the maximum it is the maximum, then below the minimum
    // it is the minimum (so a scale whose minimum exceeds its maximum gives the minimum).
    static double clamp(double value, const Scale& scale);
    // The row of a value: the minimum on the bottom row, the maximum on the top row. A scale
    // without a usable span puts every value on the bottom row.
    int rowOf(double value, const Scale& scale) const;

private:
    cegui::MemoryDc m_surface;
    int m_width = 1;
    int m_height = 1;
};

}  // namespace Ui
