/*
 * Binds a circular plot's colours, scale limits, labels and label font to script properties, and
 * turns their values into the layout and drawing of the shared PositionPlot. Loading stores only
 * the keys; the values are looked up again at each layout and paint. layoutPlot places the square
 * in m_plot and drawPlot draws from that same object, so layout has to come first.
 */
#include "meter/ui/elements/ScriptPlotElement.h"

#include "meter/ui/cegui/Font.h"
#include "meter/ui/cegui/SelectedObject.h"
#include "meter/ui/cegui/ViewportOriginScope.h"
#include "meter/ui/cegui/dcText.h"

namespace Ui {

ScriptPlotElement::ScriptPlotElement(std::wstring name, LayoutInterface* layout,
                                     ScriptContext* context, const ElementKind& kind)
    : ScriptGuiElement(std::move(name), layout, context, kind) {}

void ScriptPlotElement::loadProperties(const ScriptRef& definition) {
    ScriptGuiElement::loadProperties(definition);
    // Colours left out of the definition fall back to a white circle with a black crosshair and
    // spot.
    m_ellipseColor =
        context().getKey<DWORD>(definition[L"EllipseColor"], DWORD{RGB(255, 255, 255)});
    m_crosshairColor = context().getKey<DWORD>(definition[L"CrosshairColor"], DWORD{0});
    m_xSpotColor = context().getKey<DWORD>(definition[L"XSpotColor"], DWORD{0});
    m_scaleXMin = context().getKey<double>(definition[L"ScaleXMin"], 0.0);
    m_scaleXMinLabel = context().getKey<UiString>(definition[L"ScaleXMinLabel"]);
    m_scaleXMax = context().getKey<double>(definition[L"ScaleXMax"], 0.0);
    m_scaleXMaxLabel = context().getKey<UiString>(definition[L"ScaleXMaxLabel"]);
    m_scaleYMin = context().getKey<double>(definition[L"ScaleYMin"], 0.0);
    m_scaleYMinLabel = context().getKey<UiString>(definition[L"ScaleYMinLabel"]);
    m_scaleYMax = context().getKey<double>(definition[L"ScaleYMax"], 0.0);
    m_scaleYMaxLabel = context().getKey<UiString>(definition[L"ScaleYMaxLabel"]);
    m_font = context().getKey<LOGFONTW>(definition[L"Font"]);
}

PositionPlot::Scales ScriptPlotElement::scales() const {
    return PositionPlot::Scales{currentValue(m_scaleXMin), currentValue(m_scaleXMax),
                                currentValue(m_scaleYMin), currentValue(m_scaleYMax)};
}

PositionPlot::Labels ScriptPlotElement::labels() const {
    return PositionPlot::Labels{
        currentValue(m_scaleXMinLabel).text(), currentValue(m_scaleXMaxLabel).text(),
        currentValue(m_scaleYMinLabel).text(), currentValue(m_scaleYMaxLabel).text()};
}

SIZE ScriptPlotElement::layoutPlot(HDC dc, int availableWidth, int availableHeight,
                                   bool whenBothX) {
    // textExtent measures in the font the DC holds, so the label font is selected first. It is
    // declared before the selection and so outlives it; GDI must not delete a font that is still
    // selected.
    cegui::Font font(currentValue(m_font));
    const cegui::SelectedObject selection(dc, font.handleRef());
    const PositionPlot::Labels texts = labels();
    SIZE minLabel{};
    SIZE maxLabel{};
    // With `whenBothX` set, one empty X label leaves both sizes at 0 by 0: "-5" beside an empty
    // text reserves no room, while without the flag "-5" is still measured.
    if (!whenBothX || (!texts.xMin.empty() && !texts.xMax.empty())) {
        minLabel = cegui::textExtent(dc, texts.xMin);
        maxLabel = cegui::textExtent(dc, texts.xMax);
    }
    return m_plot.layout(minLabel, maxLabel, availableWidth, availableHeight);
}

void ScriptPlotElement::drawPlot(HDC dc, const RECT& rect,
                                 const boost::optional<PositionPlot::Chords>& chords,
                                 bool withLabels) {
    // m_plot draws in coordinates that start at the element's corner, so the origin moves to
    // `rect` first.
    const cegui::ViewportOriginScope origin(dc, rect.left, rect.top);
    const COLORREF crosshair = currentValue(m_crosshairColor);
    // The filled circle goes first, as it would cover lines drawn before it.
    m_plot.drawCircle(dc, ellipseColor(), crosshair);
    if (chords) {
        m_plot.drawChords(dc, *chords, crosshair);
    } else {
        m_plot.drawCrosshair(dc, crosshair);
    }
    if (withLabels)
        m_plot.drawLabels(dc, labels(), currentValue(m_font), foreColor());
}

}  // namespace Ui
