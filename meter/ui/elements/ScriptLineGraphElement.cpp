/*
 * Connects the shared graph handling to a trace that draws into the base's plot. Readings, scale
 * changes and resets arrive through the overrides and go on to the trace with the current colours.
 * Painting copies the finished plot to the screen and lays the grid lines over it, so the grid is
 * never part of the plot.
 */
#include "meter/ui/elements/ScriptLineGraphElement.h"

#include "meter/ui/ScriptContext.h"
#include "meter/ui/cegui/ScopedDcSetting.h"
#include "meter/ui/cegui/SelectedObject.h"
#include "meter/ui/cegui/dcDraw.h"
#include "meter/ui/elements/Subscriptions.h"

namespace Ui {

// The base class, and with it the plot, is constructed before m_trace, so surface() is ready to be
// passed here.
ScriptLineGraphElement::ScriptLineGraphElement(std::wstring name, LayoutInterface* layout,
                                               ScriptContext* context)
    : ScriptGraphElement(std::move(name), layout, context, kind), m_trace(surface()) {}

void ScriptLineGraphElement::loadProperties(const ScriptRef& definition) {
    ScriptGraphElement::loadProperties(definition);
    m_duration = context().getKey<double>(definition[L"Duration"], 20.0);
    m_durationConnection =
        subscribe(context(), this, &ScriptLineGraphElement::onDurationChanged, m_duration);
    // The percentages are copied once; a later change of the array does not reach the graph.
    const auto gridLines =
        context().getArray(context().makeArrayKey<double>(definition[L"HGridLines"]));
    m_gridLines.assign(gridLines.begin(), gridLines.end());
}

void ScriptLineGraphElement::addReading(std::int64_t t, double value,
                                        const GraphSurface::Scale& scale) {
    m_trace.add(t, value, scale, LineGraphTrace::Colours{foreColor(), backColor()});
}

bool ScriptLineGraphElement::redraw(const GraphSurface::Scale& scale) {
    return m_trace.redraw(scale, LineGraphTrace::Colours{foreColor(), backColor()});
}

void ScriptLineGraphElement::reset() {
    m_trace.reset(backColor());
}

void ScriptLineGraphElement::onDurationChanged() {
    m_trace.setDuration(currentValue(m_duration), backColor());
    invalidateForeground();
}

void ScriptLineGraphElement::drawForeground(HDC dc, const RECT& rect) {
    surface().copyTo(dc, plotOrigin(rect), 0, surface().width());
    // The grid comes after the copy, which would otherwise cover it.
    drawGridLines(dc, rect);
}

void ScriptLineGraphElement::drawGridLines(HDC dc, const RECT& rect) {
    if (m_gridLines.empty())
        return;
    const GraphSurface::Scale s = scale();
    const double span = s.maximum - s.minimum;
    // The dashes' gaps are in the background colour.
    const cegui::ScopedBkColor gaps(dc, backColor());
    // GDI draws dashes only with pens up to one pixel wide, so a wider pen would give solid lines.
    const cegui::SelectedObject pen(dc, CreatePen(PS_DASH, 1, foreColor()), false);
    for (double percent : m_gridLines) {
        // On a scale from 20 to 120, 25 percent gives 25 * 100 * 0.01 + 20 = 45, and rowOf finds
        // the row of that value.
        const LONG y = rect.top + surface().rowOf(percent * span * 0.01 + s.minimum, s);
        cegui::drawLine(dc, POINT{rect.left, y}, POINT{rect.right, y});
    }
}

}  // namespace Ui
