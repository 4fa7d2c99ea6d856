#pragma once
// What the line graph and the pulse chart share: the scale ("ScaleMin", "ScaleMax", one
// subscription), the readings ("Value" and "TimeStamp" under one subscription, so that a reading
// sent as both arrives once), "ResetDisplay", the off-screen plot that readings are drawn into
// as they arrive, and the two axes of the background layer. A reading counts only with a new
// time stamp of at least one millisecond and a value that is a number; it is held within the
// scale before the graph draws it.

#include <cstdint>

#include "meter/core/CTimeStamp.h"
#include "meter/ui/elements/GraphSurface.h"
#include "meter/ui/elements/ScriptGuiElement.h"

namespace Ui {

class ScriptGraphElement : public ScriptGuiElement {
public:
    // The value axis on the left, the time axis at the bottom.
    void drawBackground(HDC dc, const RECT& rect) override;
    void loadProperties(const ScriptRef& definition) override;
    // The graph takes all it is offered; the plot starts afresh, the graph's readings stay.
    SIZE preferredSize(HDC dc, int availableWidth, int availableHeight) override;

    const GraphSurface& plot() const { return m_plot; }

protected:
    ScriptGraphElement(std::wstring name, LayoutInterface* layout, ScriptContext* context,
                       const ElementKind& kind);

    GraphSurface& surface() { return m_plot; }
    GraphSurface::Scale scale() const;
    // Where the plot shows within the element's rectangle: right of the value axis.
    static POINT plotOrigin(const RECT& rect) { return POINT{rect.left + 1, rect.top}; }

    // A new reading, already held within the scale; t in microseconds.
    virtual void addReading(std::int64_t t, double value, const GraphSurface::Scale& scale) = 0;
    // The value is not a number: the screen has no reading (the head fell silent, say).
    virtual void noReading() {}
    // Redraws what the graph keeps on the new scale; false when it keeps nothing.
    virtual bool redraw(const GraphSurface::Scale& scale) = 0;
    virtual void reset() = 0;

private:
    // Forgets the readings, clears the plot and repaints.
    void resetDisplay();
    void onScaleChanged();
    void onValueChanged();

    ScriptContextPropertyKey<double> m_scaleMin;
    ScriptContextPropertyKey<double> m_scaleMax;
    ScriptContextOnChangedConnection m_scaleConnection;
    ScriptContextPropertyKey<double> m_value;
    ScriptContextPropertyKey<CTimeStamp> m_timeStamp;
    ScriptContextOnChangedConnection m_valueConnection;
    ScriptContextPropertyKey<bool> m_resetDisplay;
    ScriptContextOnChangedConnection m_resetConnection;
    std::int64_t m_lastTimeStamp = -1;
    GraphSurface m_plot;
};

}  // namespace Ui
