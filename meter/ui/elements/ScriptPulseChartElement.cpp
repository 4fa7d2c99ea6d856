/*
 * Draws pulses as bars by passing the graph element's add, redraw and reset calls on to m_bins,
 * along with the element's current colours. The foreground is then a plain copy of what m_bins
 * holds.
 */
#include "meter/ui/elements/ScriptPulseChartElement.h"

#include "meter/ui/elements/Subscriptions.h"

namespace Ui {

// The base class is constructed before m_bins, so surface() is ready to be handed over.
ScriptPulseChartElement::ScriptPulseChartElement(std::wstring name, LayoutInterface* layout,
                                                 ScriptContext* context)
    : ScriptGraphElement(std::move(name), layout, context, kind), m_bins(surface()) {}

void ScriptPulseChartElement::loadProperties(const ScriptRef& definition) {
    ScriptGraphElement::loadProperties(definition);
    m_binCount = context().getKey<double>(definition[L"BinCount"], 50.0);
    m_binCountConnection =
        subscribe(context(), this, &ScriptPulseChartElement::onBinCountChanged, m_binCount);
    onBinCountChanged();
}

// The time is ignored: bars follow the order of arrival.
void ScriptPulseChartElement::addReading(std::int64_t, double value,
                                         const GraphSurface::Scale& scale) {
    m_bins.add(value, scale, foreColor(), backColor());
}

bool ScriptPulseChartElement::redraw(const GraphSurface::Scale& scale) {
    return m_bins.redraw(scale, foreColor(), backColor());
}

void ScriptPulseChartElement::reset() {
    m_bins.reset(backColor());
}

// Also run once at loading, to apply the initial count.
void ScriptPulseChartElement::onBinCountChanged() {
    m_bins.setBinCount(currentValue(m_binCount), backColor());
    invalidateForeground();
}

void ScriptPulseChartElement::drawForeground(HDC dc, const RECT& rect) {
    m_bins.copyTo(dc, plotOrigin(rect));
}

}  // namespace Ui
