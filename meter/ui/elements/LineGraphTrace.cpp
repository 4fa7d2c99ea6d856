#include "meter/ui/elements/LineGraphTrace.h"

#include <cmath>

#include "meter/ui/cegui/SelectedObject.h"
#include "meter/ui/cegui/dcDraw.h"
#include "meter/ui/elements/PixelMath.h"

namespace Ui {

namespace {

constexpr POINT noPoint{-1, -1};

bool isNoPoint(POINT p) {
    return p.x == -1 || p.y == -1;
}

}  // namespace

void LineGraphTrace::setDuration(double seconds, COLORREF back) {
    m_durationSeconds = std::max(1, toPixel(seconds));
    reset(back);
}

POINT LineGraphTrace::map(std::int64_t t, double value, const GraphSurface::Scale& scale) const {
    const std::int64_t x = (t - m_sweepStart) / 1000 * m_plot.width() / sweepMilliseconds();
    return POINT{static_cast<LONG>(x), m_plot.rowOf(value, scale)};
}

void LineGraphTrace::add(std::int64_t t, double value, const GraphSurface::Scale& scale,
                         const Colours& colours) {
    const std::int64_t milliseconds = t / 1000;
    if (m_sweepStart == -1)
        m_sweepStart = t;
    dropPointsOlderThan(milliseconds);
    if (milliseconds - m_sweepStart / 1000 > sweepMilliseconds()) {
        // A new sweep: what is left of the old one right of its last point goes, with the old
        // marker, and the first column is cleared for the new trace.
        if (m_points.empty()) {
            m_plot.clear(colours.back);
        } else {
            m_plot.fill(RECT{m_lastPoint.x, 0, m_plot.width(), m_plot.height()}, colours.back);
            m_plot.fill(RECT{0, 0, 1, m_plot.height()}, colours.back);
        }
        m_lastPoint = noPoint;
        m_sweepStart = t;
    }
    const POINT p = map(t, value, scale);
    if (!isNoPoint(m_lastPoint)) {
        // The erasing band runs ahead of the pen over the previous sweep's trace.
        m_plot.fill(RECT{m_lastPoint.x + 1, 0, p.x + 11, m_plot.height()}, colours.back);
        if (!m_gap) {
            drawLine(m_lastPoint, p, colours.fore);
        }
    }
    drawMarker(p, colours.fore);
    m_points.push_front(Point{t, value, m_gap});
    m_lastPoint = p;
    m_gap = false;
}

void LineGraphTrace::dropPointsOlderThan(std::int64_t milliseconds) {
    while (!m_points.empty() &&
           milliseconds - m_points.back().timeStamp / 1000 > sweepMilliseconds()) {
        m_points.pop_back();
    }
}

bool LineGraphTrace::redraw(const GraphSurface::Scale& scale, const Colours& colours) {
    if (m_points.empty())
        return false;
    m_plot.clear(colours.back);
    auto mapKept = [&](const Point& point) {
        POINT p = map(point.timeStamp, GraphSurface::clamp(point.value, scale), scale);
        // A point of the previous sweep lies before the sweep start: it goes a plot width
        // further right, in the older trace that the pen has not yet reached.
        if (p.x < 0)
            p.x += m_plot.width();
        return p;
    };
    for (std::size_t i = 0; i + 1 < m_points.size(); ++i) {
        const POINT newer = mapKept(m_points[i]);
        const POINT older = mapKept(m_points[i + 1]);
        // The segment across the start of the current sweep is left out, and so is a gap.
        if (newer.x >= older.x && !m_points[i].afterGap)
            drawLine(newer, older, colours.fore);
    }
    const Point& newest = m_points.front();
    m_lastPoint = map(newest.timeStamp, GraphSurface::clamp(newest.value, scale), scale);
    drawMarker(m_lastPoint, colours.fore);
    return true;
}

void LineGraphTrace::reset(COLORREF back) {
    m_sweepStart = -1;
    m_lastPoint = noPoint;
    m_gap = false;
    m_points.clear();
    m_plot.clear(back);
}

void LineGraphTrace::drawLine(POINT from, POINT to, COLORREF colour) const {
    cegui::SelectedObject pen(m_plot.dc(), CreatePen(PS_SOLID, 0, colour), false);
    cegui::drawLine(m_plot.dc(), from, to);
}

void LineGraphTrace::drawMarker(POINT at, COLORREF colour) const {
    m_plot.fill(RECT{at.x + 1, at.y - 2, at.x + 11, at.y + 2}, colour);
}

}  // namespace Ui
