#pragma once
// What the position and stability elements share: the square plot of a filled circle with a
// crosshair and four scale labels, its colours ("EllipseColor", "CrosshairColor", "XSpotColor"),
// its scales and labels and the labels' "Font". The circle, crosshair and labels are the
// background layer; the readings, which each kind shows in its own way, the foreground layer.

#include <boost/optional.hpp>

#include "meter/ui/UiString.h"
#include "meter/ui/elements/PositionPlot.h"
#include "meter/ui/elements/ScriptGuiElement.h"

namespace Ui {

class ScriptPlotElement : public ScriptGuiElement {
public:
    void loadProperties(const ScriptRef& definition) override;

    const PositionPlot& plot() const { return m_plot; }

protected:
    ScriptPlotElement(std::wstring name, LayoutInterface* layout, ScriptContext* context,
                      const ElementKind& kind);

    // Places the square in the offer, with room for the X labels measured in the labels' font;
    // when `whenBothX` is set, the labels take room only when neither of them is empty.
    SIZE layoutPlot(HDC dc, int availableWidth, int availableHeight, bool whenBothX);
    // The circle and, in element coordinates moved to `rect`, the chords through a centre (when
    // given) or the crosshair, and the labels when `labels` is set.
    void drawPlot(HDC dc, const RECT& rect, const boost::optional<PositionPlot::Chords>& chords,
                  bool labels);

    PositionPlot::Scales scales() const;
    PositionPlot::Labels labels() const;
    COLORREF ellipseColor() const { return currentValue(m_ellipseColor); }
    COLORREF spotColor() const { return currentValue(m_xSpotColor); }

private:
    PositionPlot m_plot;
    ScriptContextPropertyKey<DWORD> m_ellipseColor;
    ScriptContextPropertyKey<DWORD> m_crosshairColor;
    ScriptContextPropertyKey<DWORD> m_xSpotColor;
    ScriptContextPropertyKey<double> m_scaleXMin;
    ScriptContextPropertyKey<UiString> m_scaleXMinLabel;
    ScriptContextPropertyKey<double> m_scaleXMax;
    ScriptContextPropertyKey<UiString> m_scaleXMaxLabel;
    ScriptContextPropertyKey<double> m_scaleYMin;
    ScriptContextPropertyKey<UiString> m_scaleYMinLabel;
    ScriptContextPropertyKey<double> m_scaleYMax;
    ScriptContextPropertyKey<UiString> m_scaleYMaxLabel;
    ScriptContextPropertyKey<LOGFONTW> m_font;
};

}  // namespace Ui
