/*
 * Shows a reading as a marker on the shared plot, with a spot for its size, optionally relative to
 * a centre. A new reading repaints only the foreground, whereas a new centre repaints everything,
 * since it replaces the crosshair in the background and shifts the readings. drawForeground stores
 * the scales it reads in m_scales, and drawBackground takes the centre's chords from that copy.
 */
#include "meter/ui/elements/ScriptPositionElement.h"

#include <cmath>

#include "meter/ui/cegui/ClipRegion.h"
#include "meter/ui/cegui/SelectedObject.h"
#include "meter/ui/cegui/ViewportOriginScope.h"
#include "meter/ui/cegui/dcDraw.h"
#include "meter/ui/elements/PixelMath.h"
#include "meter/ui/elements/Subscriptions.h"

namespace Ui {

namespace {

// Marks a reading, size or centre that the script does not give. It has to be tested with
// std::isnan, because it compares unequal even to itself.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

}  // namespace

ScriptPositionElement::ScriptPositionElement(std::wstring name, LayoutInterface* layout,
                                             ScriptContext* context)
    : ScriptPlotElement(std::move(name), layout, context, kind) {}

void ScriptPositionElement::loadProperties(const ScriptRef& definition) {
    ScriptPlotElement::loadProperties(definition);
    m_readingXKey = context().getKey<double>(definition[L"ReadingX"], notANumber);
    m_readingYKey = context().getKey<double>(definition[L"ReadingY"], notANumber);
    m_readingSizeKey = context().getKey<double>(definition[L"ReadingSize"], notANumber);
    m_readingConnection = subscribe(context(), this, &ScriptPositionElement::invalidateForeground,
                                    m_readingXKey, m_readingYKey, m_readingSizeKey);
    m_showCenter = context().getKey<bool>(definition[L"ShowCenter"], false);
    m_centerXKey = context().getKey<double>(definition[L"CenterX"], notANumber);
    m_centerYKey = context().getKey<double>(definition[L"CenterY"], notANumber);
    m_centerConnection = subscribe(context(), this, &ScriptPositionElement::onCenterChanged,
                                   m_showCenter, m_centerXKey, m_centerYKey);
}

SIZE ScriptPositionElement::preferredSize(HDC dc, int availableWidth, int availableHeight) {
    return layoutPlot(dc, availableWidth, availableHeight, true);
}

void ScriptPositionElement::drawBackground(HDC dc, const RECT& rect) {
    // Until the scales are usable the plain crosshair stands in for the centre's chords.
    boost::optional<PositionPlot::Chords> chords;
    if (hasCentre())
        chords = plot().chordsThrough(m_centerX, m_centerY, m_scales);
    // One empty Y label hides all four labels, the X ones too, since drawPlot draws them together
    // or not at all.
    const PositionPlot::Labels texts = labels();
    // The scale's labels stay while centred: the chords move, the scale does not.
    drawPlot(dc, rect, chords, !texts.yMin.empty() && !texts.yMax.empty());
}

void ScriptPositionElement::drawForeground(HDC dc, const RECT& rect) {
    m_scales = scales();
    double x = currentValue(m_readingXKey);
    double y = currentValue(m_readingYKey);
    const double size = currentValue(m_readingSizeKey);
    // With the centre at (2, -1), a reading of (0.5, 0.5) is placed at (2.5, -0.5).
    if (hasCentre()) {
        // Readings are relative to the centre.
        x += m_centerX;
        y += m_centerY;
    }
    // A reading without a place on the plot leaves the foreground empty, with neither spot nor
    // marker.
    const boost::optional<POINT> at = plot().place(x, y, m_scales);
    if (!at)
        return;
    const cegui::ViewportOriginScope origin(dc, rect.left, rect.top);
    // A wide spot, or one near the edge, must not paint outside the plot.
    const cegui::ClipRegion clip(dc, plot().rect());
    if (!std::isnan(size)) {
        // The size is a diameter in X-scale units.
        const int d = toPixel(std::floor(size * *plot().xPixelsPerUnit(m_scales) + 0.5));
        const cegui::SelectedObject pen(dc, GetStockObject(NULL_PEN), true);
        const cegui::SelectedObject brush(dc, CreateSolidBrush(spotColor()), false);
        // A size of 2.5 at 10.1 pixels per unit is 25.25, which rounds to a d of 25. Halving drops
        // the remainder, so that spot runs from x - 12 to x + 13.
        const LONG left = at->x - d / 2;
        const LONG top = at->y - d / 2;
        cegui::ellipse(dc, RECT{left, top, left + d, top + d});
    }
    // On the spot the marker takes the circle's colour, so that it stands out.
    PositionPlot::drawMarker(dc, *at, std::isnan(size) ? spotColor() : ellipseColor());
}

void ScriptPositionElement::onCenterChanged() {
    // Switching the centre off keeps the old coordinates, but hasCentre tests m_centerOn first,
    // and switching it on again reads both anew.
    m_centerOn = currentValue(m_showCenter);
    if (m_centerOn) {
        m_centerX = currentValue(m_centerXKey);
        m_centerY = currentValue(m_centerYKey);
    }
    // The crosshair is part of the background.
    invalidate();
}

}  // namespace Ui
