#include "meter/screens/measurement/ScaleArithmetic.h"

#include <algorithm>
#include <cmath>

int readingLevel(double value, double fullScale, const std::array<double, 3>& limits) {
    if (std::isnan(value)) {
        return 0;
    }
    double share = value / fullScale;
    for (int level = 0; level < 3; ++level) {
        if (share < limits[level]) {
            return level + 1;
        }
    }
    return 4;
}

namespace {

// Half the width of the zoomed scale, as a share of the whole scale.
constexpr double zoomShare = 0.1;

double zoomHalfWidth(double scaleMinimum, double scaleMaximum) {
    return (scaleMaximum - scaleMinimum) * zoomShare;
}

}  // namespace

std::optional<ZoomLimits> zoomAround(double reading, double scaleMinimum, double scaleMaximum) {
    if (!std::isfinite(reading)) {
        return std::nullopt;
    }
    double span = zoomHalfWidth(scaleMinimum, scaleMaximum);
    return ZoomLimits{reading - span, reading + span};
}

void GraphWindow::showScale(double scaleMinimum, double scaleMaximum) {
    m_minimum = scaleMinimum;
    m_maximum = scaleMaximum;
}

void GraphWindow::reset(double scaleMinimum, double scaleMaximum) {
    m_rate = 1.0;
    showScale(scaleMinimum, scaleMaximum);
}

void GraphWindow::cycleRate(double scaleMinimum, double scaleMaximum) {
    if (m_rate == 1.0) {
        m_rate = 0.5;
    } else if (m_rate == 0.5) {
        m_rate = 0.1;
    } else {
        reset(scaleMinimum, scaleMaximum);
    }
}

bool GraphWindow::follow(double reading, double scaleMinimum, double scaleMaximum) {
    if (reading >= m_minimum && reading <= m_maximum) {
        return false;
    }
    return centre(reading, scaleMinimum, scaleMaximum);
}

bool GraphWindow::centre(double reading, double scaleMinimum, double scaleMaximum) {
    if (m_rate == 1.0 || !std::isfinite(reading)) {
        return false;
    }
    // Near zero the rate's share of the reading is next to nothing, and readings on either side
    // of zero would move the window at every reading: the window is never narrower than the
    // rate's share of the zoomed scale.
    const double halfWidth =
        std::max(m_rate * std::fabs(reading), m_rate * zoomHalfWidth(scaleMinimum, scaleMaximum));
    showScale(reading - halfWidth, reading + halfWidth);
    return true;
}
