#pragma once
// The most recent pulses as a row of vertical bars, one per pulse, each as high as the pulse's
// value on the scale. The plot is divided into "BinCount" columns; new pulses fill them from the
// left, and once all are used each pulse overwrites the oldest and the chart is shown rotated, the
// newest bar at the right edge. "BinCount" takes effect at loading and on every change, clearing
// the chart.

#include "meter/ui/elements/PulseChartBins.h"
#include "meter/ui/elements/ScriptGraphElement.h"

namespace Ui {

class ScriptPulseChartElement : public ScriptGraphElement {
public:
    static constexpr const ElementKind& kind = elementKinds::pulseChart;

    ScriptPulseChartElement(std::wstring name, LayoutInterface* layout, ScriptContext* context);

    void drawForeground(HDC dc, const RECT& rect) override;
    void loadProperties(const ScriptRef& definition) override;

    const PulseChartBins& bins() const { return m_bins; }

private:
    void addReading(std::int64_t t, double value, const GraphSurface::Scale& scale) override;
    bool redraw(const GraphSurface::Scale& scale) override;
    void reset() override;
    void onBinCountChanged();

    ScriptContextPropertyKey<double> m_binCount;
    ScriptContextOnChangedConnection m_binCountConnection;
    PulseChartBins m_bins;
};

}  // namespace Ui
