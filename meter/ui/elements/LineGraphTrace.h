#pragma once
// The sweeping trace of the line graph: time runs from the plot's left edge to its right edge over
// the sweep length, and once a whole sweep has passed the next point starts again at the left,
// overwriting the old trace behind an erasing band. The trace keeps the points of the last sweep
// length (newest first) so that a scale change can draw them anew, and draws each new point into
// the graph's off-screen plot as it arrives.

#include <cstdint>
#include <deque>

#include "meter/ui/elements/GraphSurface.h"
#include "platform/gdi/Gdi.h"

namespace Ui {

class LineGraphTrace {
public:
    struct Colours {
        COLORREF fore;
        COLORREF back;
    };

    explicit LineGraphTrace(GraphSurface& plot) : m_plot(plot) {}

    // The sweep length in seconds, truncated; below 1 second it counts as 1 (a sweep of no time
    // would leave nothing to divide by). The trace starts empty.
    void setDuration(double seconds, COLORREF back);
    int durationSeconds() const { return m_durationSeconds; }

    // Adds the value (already held within the scale) read at time stamp t, in microseconds.
    void add(std::int64_t t, double value, const GraphSurface::Scale& scale,
             const Colours& colours);
    // The graph had no reading for a while: the next point starts a new piece of the trace,
    // unjoined to the last one, so that the silence shows as a gap.
    void breakLine() { m_gap = true; }
    // Draws the kept points anew on a new scale; false, drawing nothing, when there are none.
    bool redraw(const GraphSurface::Scale& scale, const Colours& colours);
    // Forgets the points and the sweep and clears the plot.
    void reset(COLORREF back);

    // Where a point lies in the plot; exposed for the grid lines, which use the row alone.
    POINT map(std::int64_t t, double value, const GraphSurface::Scale& scale) const;
    std::size_t pointCount() const { return m_points.size(); }

private:
    struct Point {
        std::int64_t timeStamp;
        double value;
        // No line joins it to the point before.
        bool afterGap;
    };

    std::int64_t sweepMilliseconds() const { return std::int64_t(m_durationSeconds) * 1000; }
    void dropPointsOlderThan(std::int64_t milliseconds);
    void drawLine(POINT from, POINT to, COLORREF colour) const;
    void drawMarker(POINT at, COLORREF colour) const;

    GraphSurface& m_plot;
    int m_durationSeconds = 20;
    std::int64_t m_sweepStart = -1;
    POINT m_lastPoint{-1, -1};
    // The next point comes after a gap.
    bool m_gap = false;
    std::deque<Point> m_points;
};

}  // namespace Ui
