#pragma once
// The arithmetic of a measurement screen's scale: the reading level a value falls in, the zoom of
// the scale around a reading, and the window that the line graph and the pulse chart keep around
// the reading at a zoom rate. Pure values; main thread.

#include <array>
#include <optional>

// 0 for NaN; else 1 to 4 by the value's share of the full scale against the three limits (each a
// fraction of full scale; a value exactly at a limit belongs to the level above, a NaN share to 4).
int readingLevel(double value, double fullScale, const std::array<double, 3>& limits);

struct ZoomLimits {
    double minimum;
    double maximum;
};

// A fifth of the unzoomed scale centred on the reading; none for a reading that is not finite.
std::optional<ZoomLimits> zoomAround(double reading, double scaleMinimum, double scaleMaximum);

// The scale of a graph at a zoom rate of 100 %, ±50 % or ±10 %. At 100 % the graph shows the
// screen's scale; at the narrower rates a window of ± rate × |v| around a reading v, moved only
// when a reading leaves it, and never narrower than ± rate × a tenth of the screen's scale (the
// half width of Zoom): readings at and around zero, as an Offset leaves them, keep one window,
// and a negative reading gets a proper window below zero.
class GraphWindow {
public:
    double rate() const { return m_rate; }
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }

    // The screen's scale at the rate in force (the rate itself is kept).
    void showScale(double scaleMinimum, double scaleMaximum);
    // 100 % and the screen's scale.
    void reset(double scaleMinimum, double scaleMaximum);
    // 100 % to ±50 % to ±10 % and back to 100 %, where the window returns to the screen's scale.
    void cycleRate(double scaleMinimum, double scaleMaximum);
    // True when the window moved: only at a narrow rate and for a finite reading outside it.
    bool follow(double reading, double scaleMinimum, double scaleMaximum);
    // Centres the window on a finite reading at a narrow rate; true when it moved.
    bool centre(double reading, double scaleMinimum, double scaleMaximum);

private:
    double m_rate = 1.0;
    double m_minimum = 0.0;
    double m_maximum = 0.0;
};
