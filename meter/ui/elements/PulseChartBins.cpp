/*
 * Keeps a ring of pulse values in step with the bars painted on a plot surface held by reference.
 * add() paints just the newest column, redraw() repaints the kept values, and copyTo() undoes the
 * wrap only while copying, so the surface itself stays in bin order.
 */
#include "meter/ui/elements/PulseChartBins.h"

#include <algorithm>
#include <cmath>

#include "meter/ui/elements/PixelMath.h"

namespace Ui {

void PulseChartBins::setBinCount(double count, COLORREF back) {
    m_bins = std::max(1, toPixel(count));
    // The capacity equals the bin count, so once full, push_back drops the very pulse whose bin
    // add() paints over.
    m_pulses.set_capacity(static_cast<std::size_t>(m_bins));
    reset(back);
}

RECT PulseChartBins::binRect(int bin, double value, const GraphSurface::Scale& scale) const {
    const double c = columnWidth();
    // The right edge stops a pixel short to leave a gap: with columns 2 pixels wide, bin 3 spans 6
    // to 7.
    return RECT{toPixel(bin * c), m_plot.rowOf(value, scale), toPixel((bin + 1) * c - 1.0),
                m_plot.height()};
}

void PulseChartBins::add(double value, const GraphSurface::Scale& scale, COLORREF fore,
                         COLORREF back) {
    m_pulses.push_back(value);
    m_lastBin = (m_lastBin + 1) % m_bins;
    m_plot.fill(binRect(m_lastBin, scale.maximum, scale), back);
    m_plot.fill(binRect(m_lastBin, value, scale), fore);
}

bool PulseChartBins::redraw(const GraphSurface::Scale& scale, COLORREF fore, COLORREF back) {
    if (m_pulses.empty())
        return false;
    m_plot.clear(back);
    // With 50 bins, all used, and m_lastBin at 4, the remainder is -45, which the added m_bins
    // turns into bin 5.
    const int n = static_cast<int>(m_pulses.size());
    // The bin of the oldest kept pulse: bin 0 until the chart has wrapped.
    int bin = ((m_lastBin + 1 - n) % m_bins + m_bins) % m_bins;
    for (double value : m_pulses) {
        m_plot.fill(binRect(bin, value, scale), fore);
        bin = (bin + 1) % m_bins;
    }
    return true;
}

void PulseChartBins::reset(COLORREF back) {
    m_lastBin = -1;
    m_pulses.clear();
    m_plot.clear(back);
}

void PulseChartBins::copyTo(HDC dc, POINT at) const {
    const int w = m_plot.width();
    if (m_pulses.size() < m_pulses.capacity()) {
        m_plot.copyTo(dc, at, 0, w);
        return;
    }
    // The left edge of the bin after the newest, where the oldest bar stands.
    const int split = toPixel(columnWidth() * (m_lastBin + 1));
    m_plot.copyTo(dc, at, split, w - split);
    m_plot.copyTo(dc, POINT{at.x + w - split, at.y}, 0, split);
}

}  // namespace Ui
