/*
 * Paints a position reading twice: as a marker added to an off-screen image, and as a marker in
 * the foreground on top of that image. onReadingChanged paints into the image and asks for a
 * foreground repaint; drawForeground then copies the image and adds the current marker.
 * preferredSize lays out the plot and gives the image its size, which also empties it, so earlier
 * markers do not survive a new layout.
 */
#include "meter/ui/elements/ScriptStabilityElement.h"

#include <limits>

#include "meter/ui/cegui/ClipRegion.h"
#include "meter/ui/cegui/ScreenDc.h"
#include "meter/ui/cegui/ViewportOriginScope.h"
#include "meter/ui/cegui/dcDraw.h"
#include "meter/ui/elements/Subscriptions.h"

namespace Ui {

namespace {

// Stands for a coordinate the definition does not supply; a default of 0 would look like a real
// reading.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

}  // namespace

ScriptStabilityElement::ScriptStabilityElement(std::wstring name, LayoutInterface* layout,
                                               ScriptContext* context)
    : ScriptPlotElement(std::move(name), layout, context, kind), m_trace(cegui::ScreenDc(), 1, 1) {}

void ScriptStabilityElement::loadProperties(const ScriptRef& definition) {
    ScriptPlotElement::loadProperties(definition);
    // The markers' colour is fixed once loaded.
    m_traceColor = currentValue(
        context().getKey<DWORD>(definition[L"PersistColor"], DWORD{RGB(200, 200, 200)}));
    m_readingXKey = context().getKey<double>(definition[L"ReadingX"], notANumber);
    m_readingYKey = context().getKey<double>(definition[L"ReadingY"], notANumber);
    // Both coordinates share one listener, which takes both current values whichever of them
    // changed.
    m_readingConnection = subscribe(context(), this, &ScriptStabilityElement::onReadingChanged,
                                    m_readingXKey, m_readingYKey);
    m_resetDisplay = context().getKey<bool>(definition[L"ResetDisplay"], false);
    m_resetConnection =
        subscribe(context(), this, &ScriptStabilityElement::onResetDisplay, m_resetDisplay);
}

SIZE ScriptStabilityElement::preferredSize(HDC dc, int availableWidth, int availableHeight) {
    m_traceSize = layoutPlot(dc, availableWidth, availableHeight, false);
    // A new, empty persistence image.
    m_trace.resize(dc, m_traceSize.cx, m_traceSize.cy);
    // Has to follow the resizing, because the fill covers m_traceSize. It gives the new image the
    // colour that drawForeground leaves out, so an image without markers hides nothing.
    onResetDisplay();
    return m_traceSize;
}

void ScriptStabilityElement::drawBackground(HDC dc, const RECT& rect) {
    drawPlot(dc, rect, boost::none, true);
}

void ScriptStabilityElement::drawForeground(HDC dc, const RECT& rect) {
    cegui::transparentImage(dc, RECT{rect.left, rect.top, rect.right, rect.bottom}, m_trace,
                            POINT{0, 0}, ellipseColor());
    // drawMarker works in element coordinates, so the origin moves to the element's corner: with
    // the element at (100, 50), a marker at (30, 40) lands at (130, 90).
    const cegui::ViewportOriginScope origin(dc, rect.left, rect.top);
    drawMarker(dc, spotColor());
}

void ScriptStabilityElement::drawMarker(HDC dc, COLORREF colour) const {
    const boost::optional<POINT> at =
        plot().place(currentValue(m_readingXKey), currentValue(m_readingYKey), scales());
    if (!at)
        return;
    // Keeps the arms of a marker near the edge inside the plot.
    const cegui::ClipRegion clip(dc, plot().rect());
    PositionPlot::drawMarker(dc, *at, colour);
}

void ScriptStabilityElement::onReadingChanged() {
    // The image's coordinates are the element's own.
    drawMarker(m_trace, m_traceColor);
    invalidateForeground();
}

void ScriptStabilityElement::onResetDisplay() {
    // The cleared image shows at the next foreground repaint, such as the next reading's.
    cegui::fillRect(m_trace, RECT{0, 0, m_traceSize.cx, m_traceSize.cy}, ellipseColor());
}

}  // namespace Ui
