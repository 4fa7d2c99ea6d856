#pragma once
// How a beam's position wanders over time: the square plot with an X marker at the current reading
// and, under it, a persistence image in which every reading leaves a marker of its own, in the
// "PersistColor" read at loading, until "ResetDisplay" clears it. The image is the size of the
// element, filled with the circle's colour, and copied over the element with that colour
// transparent, so that only its markers show.

#include "meter/ui/cegui/MemoryDc.h"
#include "meter/ui/elements/ScriptPlotElement.h"

namespace Ui {

class ScriptStabilityElement : public ScriptPlotElement {
public:
    static constexpr const ElementKind& kind = elementKinds::stability;

    ScriptStabilityElement(std::wstring name, LayoutInterface* layout, ScriptContext* context);

    void drawBackground(HDC dc, const RECT& rect) override;
    void drawForeground(HDC dc, const RECT& rect) override;
    void loadProperties(const ScriptRef& definition) override;
    SIZE preferredSize(HDC dc, int availableWidth, int availableHeight) override;

    HDC trace() const { return m_trace; }

private:
    // The current reading's marker in `colour`, into a DC in element coordinates.
    void drawMarker(HDC dc, COLORREF colour) const;
    void onReadingChanged();
    void onResetDisplay();

    cegui::MemoryDc m_trace;
    COLORREF m_traceColor = 0;
    SIZE m_traceSize{1, 1};
    ScriptContextPropertyKey<double> m_readingXKey;
    ScriptContextPropertyKey<double> m_readingYKey;
    ScriptContextOnChangedConnection m_readingConnection;
    ScriptContextPropertyKey<bool> m_resetDisplay;
    ScriptContextOnChangedConnection m_resetConnection;
};

}  // namespace Ui
