/*
 * Turns property changes into drawing on an off-screen plot, then asks for a foreground repaint.
 * Loading subscribes to the scale, the value with its time stamp, and the reset flag. A new value
 * is filtered, held within the scale and handed to the derived graph's addReading; the other two
 * changes end in its redraw or reset. The plot gets its size in preferredSize, so the element has
 * to be sized before its readings can show.
 */
#include "meter/ui/elements/ScriptGraphElement.h"

#include <cmath>

#include "meter/ui/cegui/SelectedObject.h"
#include "meter/ui/cegui/dcDraw.h"
#include "meter/ui/elements/Subscriptions.h"

namespace Ui {

ScriptGraphElement::ScriptGraphElement(std::wstring name, LayoutInterface* layout,
                                       ScriptContext* context, const ElementKind& kind)
    : ScriptGuiElement(std::move(name), layout, context, kind) {}

void ScriptGraphElement::loadProperties(const ScriptRef& definition) {
    ScriptGuiElement::loadProperties(definition);
    m_scaleMin = context().getKey<double>(definition[L"ScaleMin"], 0.0);
    m_scaleMax = context().getKey<double>(definition[L"ScaleMax"], 0.0);
    m_scaleConnection =
        subscribe(context(), this, &ScriptGraphElement::onScaleChanged, m_scaleMin, m_scaleMax);
    m_value = context().getKey<double>(definition[L"Value"], 0.0);
    m_timeStamp = context().getKey<CTimeStamp>(definition[L"TimeStamp"], CTimeStamp(-1));
    m_valueConnection =
        subscribe(context(), this, &ScriptGraphElement::onValueChanged, m_value, m_timeStamp);
    m_resetDisplay = context().getKey<bool>(definition[L"ResetDisplay"], false);
    m_resetConnection =
        subscribe(context(), this, &ScriptGraphElement::resetDisplay, m_resetDisplay);
}

GraphSurface::Scale ScriptGraphElement::scale() const {
    return GraphSurface::Scale{currentValue(m_scaleMin), currentValue(m_scaleMax)};
}

SIZE ScriptGraphElement::preferredSize(HDC dc, int availableWidth, int availableHeight) {
    // Asking for the size also resizes the plot, so a call made only to measure would discard what
    // is drawn on it.
    m_plot.resize(dc, availableWidth, availableHeight, backColor());
    return SIZE{availableWidth, availableHeight};
}

void ScriptGraphElement::drawBackground(HDC dc, const RECT& rect) {
    const cegui::SelectedObject pen(dc, CreatePen(PS_SOLID, 0, foreColor()), false);
    cegui::drawLine(dc, POINT{rect.left, rect.top}, POINT{rect.left, rect.bottom - 1});
    cegui::drawLine(dc, POINT{rect.left, rect.bottom - 1}, POINT{rect.right, rect.bottom - 1});
}

void ScriptGraphElement::onValueChanged() {
    const double value = currentValue(m_value);
    // This test comes before the time stamp check, so a missing reading is reported whatever its
    // stamp and leaves the last stamp unchanged.
    if (std::isnan(value)) {
        noReading();
        return;
    }
    // Integer division makes 0 of 999 microseconds and 1 of 1000, so a stamp below one millisecond
    // counts as no time.
    const std::int64_t t = currentValue(m_timeStamp).microseconds();
    // A value change without a new time stamp adds nothing.
    if (t / 1000 == 0 || t == m_lastTimeStamp)
        return;
    m_lastTimeStamp = t;
    // One copy of the scale serves both the clamp and the drawing, so the two work with the same
    // limits.
    const GraphSurface::Scale s = scale();
    addReading(t, GraphSurface::clamp(value, s), s);
    invalidateForeground();
}

void ScriptGraphElement::onScaleChanged() {
    if (redraw(scale()))
        invalidateForeground();
}

void ScriptGraphElement::resetDisplay() {
    // The last time stamp stays: a reading that repeats it is still ignored.
    reset();
    invalidateForeground();
}

}  // namespace Ui
