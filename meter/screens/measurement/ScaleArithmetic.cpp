#include "meter/screens/measurement/ScaleArithmetic.h"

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

std::optional<ZoomLimits> zoomAround(double reading, double scaleMinimum, double scaleMaximum) {
    if (!std::isfinite(reading)) {
        return std::nullopt;
    }
    double span = (scaleMaximum - scaleMinimum) * 0.1;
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
    if (reading == 0.0) {
        showScale(scaleMinimum, scaleMaximum);
    } else {
        double halfWidth = m_rate * std::fabs(reading);
        showScale(reading - halfWidth, reading + halfWidth);
    }
    return true;
}
