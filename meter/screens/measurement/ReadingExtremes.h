#pragma once
// The smallest and largest finite reading since the last reset; both are NaN (nothing to show)
// until a reading arrives.

#include <cmath>
#include <limits>

class ReadingExtremes {
public:
    // Takes a reading; true when it moved either end. Readings that are not finite are ignored.
    bool add(double value) {
        if (!std::isfinite(value)) {
            return false;
        }
        bool moved = false;
        if (std::isnan(m_minimum) || value < m_minimum) {
            m_minimum = value;
            moved = true;
        }
        if (std::isnan(m_maximum) || value > m_maximum) {
            m_maximum = value;
            moved = true;
        }
        return moved;
    }
    void reset() { m_minimum = m_maximum = none; }
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }

private:
    static constexpr double none = std::numeric_limits<double>::quiet_NaN();
    double m_minimum = none;
    double m_maximum = none;
};
