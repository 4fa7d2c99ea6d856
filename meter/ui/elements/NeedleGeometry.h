#pragma once
// The fixed measures of the needle gauge. The gauge is always the display's width and comes in
// three heights; each height has its own sweep angle and arc radius, and everything else (pivot,
// label radius, the rectangle the needle can sweep) follows from those. The three instances are
// built once and shared by every needle element.

#include "platform/gdi/Gdi.h"

namespace Ui {

struct NeedleGeometry {
    NeedleGeometry(int height, double sweep, int radius);

    // The instance of the tallest gauge that fits `availableHeight`: above 120 the 120-pixel gauge,
    // above 90 the 90-pixel one, else the 60-pixel one.
    static const NeedleGeometry& forHeight(int availableHeight);

    // Points in coordinates whose origin is the pivot (x to the right, y downward). `fraction` is
    // the position on the scale: 0 the left end, 0.5 straight above the pivot, 1 the right end.
    POINT pointAt(double fraction, int r) const;
    // Where the ray of `fraction` crosses the row `y` below the pivot's horizon.
    int bottomX(double fraction, int y) const;

    // The persistence trace's rectangle in element coordinates.
    RECT traceRect() const {
        return RECT{traceLeft, traceTop, traceLeft + traceWidth, traceTop + traceHeight};
    }

    static constexpr int width = 320;
    static constexpr int minimumTickSpacing = 6;
    static constexpr int majorTickLength = 11;
    static constexpr int middleTickLength = 7;
    static constexpr int minorTickLength = 4;
    // The least distance between two labels, as a fraction of the scale's length.
    static constexpr double minimumLabelSpacing = 0.2;

    const int height;
    const double sweep;
    const int radius;
    const int needleLength;
    const int labelRadius;
    const int pivotX;
    // Below the element: only the top of the arc shows.
    const int pivotY;
    // Half the horizontal distance between the needle's two extreme tips.
    const int halfChord;
    const int traceLeft;
    const int traceTop;
    const int traceWidth;
    const int traceHeight;
};

}  // namespace Ui
