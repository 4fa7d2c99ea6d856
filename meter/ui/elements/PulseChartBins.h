#pragma once
// The bars of the pulse chart: the plot is divided into equal columns (bins), one bar per pulse.
// Pulses fill the bins from the left; once every bin is used each pulse overwrites the oldest bin,
// and the chart is shown rotated so that the newest bar stands at the right edge. The values of
// the kept pulses stay, so that a scale change can draw them anew.

#include <boost/circular_buffer.hpp>

#include "meter/ui/elements/GraphSurface.h"
#include "platform/gdi/Gdi.h"

namespace Ui {

class PulseChartBins {
public:
    explicit PulseChartBins(GraphSurface& plot) : m_plot(plot), m_pulses(m_bins) {}

    // The number of bins, truncated; below 1 it counts as 1 (no bin would leave a pulse nowhere
    // to go). The chart starts empty.
    void setBinCount(double count, COLORREF back);
    int binCount() const { return m_bins; }

    // Adds a pulse (its value already held within the scale).
    void add(double value, const GraphSurface::Scale& scale, COLORREF fore, COLORREF back);
    // Draws the kept pulses anew on a new scale; false, drawing nothing, when there are none.
    bool redraw(const GraphSurface::Scale& scale, COLORREF fore, COLORREF back);
    void reset(COLORREF back);

    // Copies the plot to `at`: as it is while bins are free, else rotated, oldest bin first.
    void copyTo(HDC dc, POINT at) const;

    // The bar of bin `bin` for `value`, in plot coordinates (right and bottom excluded).
    RECT binRect(int bin, double value, const GraphSurface::Scale& scale) const;
    std::size_t pulseCount() const { return m_pulses.size(); }

private:
    double columnWidth() const { return double(m_plot.width()) / m_bins; }

    GraphSurface& m_plot;
    int m_bins = 50;
    boost::circular_buffer<double> m_pulses;
    int m_lastBin = -1;
};

}  // namespace Ui
