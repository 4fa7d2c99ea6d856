#pragma once
// A value plotted against time as a sweeping trace: time runs from the left edge to the right
// edge over "Duration" seconds, the value from "ScaleMin" at the bottom to "ScaleMax" at the top;
// after a whole duration the next point starts a new sweep at the left, overwriting the old trace.
// Optional dashed grid lines stand at percentages of the scale ("HGridLines").
//
// "Duration" acts only when it changes after loading (the graph starts with 20 seconds); a
// change of it or of "ResetDisplay" clears the graph, a change of the scale redraws its points.

#include <vector>

#include "meter/ui/elements/LineGraphTrace.h"
#include "meter/ui/elements/ScriptGraphElement.h"

namespace Ui {

class ScriptLineGraphElement : public ScriptGraphElement {
public:
    static constexpr const ElementKind& kind = elementKinds::lineGraph;

    ScriptLineGraphElement(std::wstring name, LayoutInterface* layout, ScriptContext* context);

    void drawForeground(HDC dc, const RECT& rect) override;
    void loadProperties(const ScriptRef& definition) override;

    const LineGraphTrace& trace() const { return m_trace; }

private:
    void addReading(std::int64_t t, double value, const GraphSurface::Scale& scale) override;
    void noReading() override { m_trace.breakLine(); }
    bool redraw(const GraphSurface::Scale& scale) override;
    void reset() override;
    void onDurationChanged();
    void drawGridLines(HDC dc, const RECT& rect);

    ScriptContextPropertyKey<double> m_duration;
    ScriptContextOnChangedConnection m_durationConnection;
    LineGraphTrace m_trace;
    std::vector<double> m_gridLines;
};

}  // namespace Ui
