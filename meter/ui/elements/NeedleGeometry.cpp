/*
 * Derives a gauge's pixel measures from height, sweep and radius, then turns scale fractions into
 * points around the pivot. Angles are in radians from the vertical, positive to the left.
 */
#include "meter/ui/elements/NeedleGeometry.h"

#include <cmath>

namespace Ui {

namespace {

double halfAngle(const NeedleGeometry& g, double fraction) {
    return g.sweep / 2 - g.sweep * fraction;
}

int roundHalfUp(double value) {
    return static_cast<int>(std::floor(value + 0.5));
}

}  // namespace

// Members initialise in declaration order, so halfChord and pivotY must precede the trace fields.
// The small gauge gets needle length 298, pivotY 323 and halfChord 114, hence a trace at (46, 25),
// 228 wide and 33 high.
NeedleGeometry::NeedleGeometry(int height, double sweep, int radius)
    : height(height),
      sweep(sweep),
      radius(radius),
      needleLength(radius - 2),
      labelRadius(radius + 14),
      pivotX(width / 2),
      pivotY(radius + 23),
      halfChord(roundHalfUp((radius - 2) * std::sin(sweep / 2))),
      traceLeft(width / 2 - halfChord),
      traceTop(pivotY - needleLength),
      traceWidth(2 * halfChord),
      traceHeight(height - traceTop - 2) {}

const NeedleGeometry& NeedleGeometry::forHeight(int availableHeight) {
    static const NeedleGeometry small(60, 0.7855, 300);
    static const NeedleGeometry medium(90, 1.2568, 220);
    static const NeedleGeometry large(120, 1.571, 185);
    if (availableHeight > 120)
        return large;
    if (availableHeight > 90)
        return medium;
    return small;
}

POINT NeedleGeometry::pointAt(double fraction, int r) const {
    const double a = halfAngle(*this, fraction);
    return POINT{-roundHalfUp(r * std::sin(a)), -roundHalfUp(r * std::cos(a))};
}

// Rows above the pivot have negative y: on the small gauge, fraction 0 at y = -263 gives x = -109,
// left of the pivot.
int NeedleGeometry::bottomX(double fraction, int y) const {
    return roundHalfUp(y * std::tan(halfAngle(*this, fraction)));
}

}  // namespace Ui
