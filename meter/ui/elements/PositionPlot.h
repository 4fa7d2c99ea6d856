#pragma once
// The square plot that the position and stability elements share: a filled circle standing for
// the sensor area, a crosshair through its middle (or, for the position element, the circle's
// chords through a chosen centre), four scale labels around it, the X marker, and the arithmetic
// that places a reading in the square. All coordinates are the element's own: callers move the
// viewport origin to the element's top-left corner first.

#include <string>

#include <boost/optional.hpp>

#include "platform/gdi/Gdi.h"

namespace Ui {

class PositionPlot {
public:
    struct Scales {
        double xMin = 0;
        double xMax = 0;
        double yMin = 0;
        double yMax = 0;
    };
    struct Labels {
        std::wstring xMin;
        std::wstring xMax;
        std::wstring yMin;
        std::wstring yMax;
    };
    // The two chords of the circle through a centre: a horizontal and a vertical line.
    struct Chords {
        POINT horizontalFrom, horizontalTo;
        POINT verticalFrom, verticalTo;
    };

    // Places the square: room for the X-minimum label (extent `minLabel`) on the left and for the
    // X-maximum label (`maxLabel`) on the right, and one label height above and below. An offer
    // smaller than the labels gives a square of side 0, never a negative one. Returns the size
    // the element needs.
    SIZE layout(SIZE minLabel, SIZE maxLabel, int availableWidth, int availableHeight);
    const RECT& rect() const { return m_rect; }

    // Where a reading lands; none while the scales have no usable span (equal or not finite
    // limits) or either value is not a number. A reading outside the scales lands outside the
    // square, where the callers' clipping hides it.
    boost::optional<POINT> place(double x, double y, const Scales& scales) const;
    // Pixels per X-scale unit; none when the X scale has no usable span.
    boost::optional<double> xPixelsPerUnit(const Scales& scales) const;
    // The chords through the centre (x, y) given in scale units; none until the scales are
    // usable. The chord arithmetic assumes scales symmetric about 0; a centre outside the
    // circle gives chords of length 0.
    boost::optional<Chords> chordsThrough(double x, double y, const Scales& scales) const;

    // The filled circle inscribed in the square, outlined in `outline`.
    void drawCircle(HDC dc, COLORREF fill, COLORREF outline) const;
    // The horizontal and vertical lines through the square's middle, in `colour`.
    void drawCrosshair(HDC dc, COLORREF colour) const;
    void drawChords(HDC dc, const Chords& chords, COLORREF colour) const;
    // The labels beside the ends of the crosshair, in `font` and `colour`, over what lies beneath.
    void drawLabels(HDC dc, const Labels& labels, const LOGFONTW& font, COLORREF colour) const;
    // The X marker (icon 109) centred on `at`, drawn in `colour`.
    static void drawMarker(HDC dc, POINT at, COLORREF colour);

private:
    POINT middle() const;

    RECT m_rect{};
};

}  // namespace Ui
