/*
 * Draws a needle instrument in two layers: drawBackground paints the outline, arc, ticks and
 * labels, and drawForeground the needle over them. With persistence on, an off-screen surface
 * holds a copy of the scale on which past needles pile up, and the foreground copies it in before
 * drawing the current needle. preferredSize picks the geometry for the available height and sizes
 * that surface. Property changes arrive through the on...Changed handlers, which update the
 * surface first and then ask for a repaint. Drawing on the screen and on the surface shares the
 * same routines, with the origin moved to the needle's pivot.
 */
#include "meter/ui/elements/ScriptNeedleElement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "meter/ui/ScaleTicks.h"
#include "meter/ui/cegui/ClipRegion.h"
#include "meter/ui/cegui/Font.h"
#include "meter/ui/cegui/ScopedDcSetting.h"
#include "meter/ui/cegui/ScreenDc.h"
#include "meter/ui/cegui/SelectedObject.h"
#include "meter/ui/cegui/ViewportOriginScope.h"
#include "meter/ui/cegui/dcDraw.h"
#include "meter/ui/cegui/dcText.h"
#include "meter/ui/elements/Subscriptions.h"

namespace Ui {

namespace {

// The default of the lowest and highest value: drawNeedle skips a value that is not a number, so
// an extreme that is not set leaves no mark.
constexpr double noValue = std::numeric_limits<double>::quiet_NaN();

RECT moved(RECT r, LONG dx, LONG dy) {
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

}  // namespace

// Starting with the geometry for height 0 keeps the pointer from being null before preferredSize
// chooses the real one.
ScriptNeedleElement::ScriptNeedleElement(std::wstring name, LayoutInterface* layout,
                                         ScriptContext* context)
    : ScriptGuiElement(std::move(name), layout, context, kind),
      m_geometry(&NeedleGeometry::forHeight(0)),
      m_persistence(cegui::ScreenDc()) {}

void ScriptNeedleElement::loadProperties(const ScriptRef& definition) {
    ScriptGuiElement::loadProperties(definition);
    m_scaleMin = context().getKey<double>(definition[L"ScaleMin"], 0.0);
    m_scaleMax = context().getKey<double>(definition[L"ScaleMax"], 0.0);
    m_scaleConnection =
        subscribe(context(), this, &ScriptNeedleElement::onScaleChanged, m_scaleMin, m_scaleMax);
    m_needleFormatter = context().getKey<NumberFormatter>(definition[L"NeedleFormatter"]);
    m_value = context().getKey<double>(definition[L"Value"], 0.0);
    m_valueConnection = subscribe(context(), this, &ScriptNeedleElement::onValueChanged, m_value);
    m_lowestValue = context().getKey<double>(definition[L"LowestValue"], noValue);
    m_highestValue = context().getKey<double>(definition[L"HighestValue"], noValue);
    m_extremesConnection = subscribe(context(), this, &ScriptNeedleElement::onExtremesChanged,
                                     m_lowestValue, m_highestValue);
    m_showPersistence = context().getKey<bool>(definition[L"ShowPersistence"], false);
    m_showPersistenceConnection = subscribe(
        context(), this, &ScriptNeedleElement::onShowPersistenceChanged, m_showPersistence);
    // Colours, font and formatter have no subscription here; they are read anew at each drawing.
    m_persistColor = context().getKey<DWORD>(definition[L"PersistColor"], DWORD{0});
    m_needleColor = context().getKey<DWORD>(definition[L"NeedleColor"], DWORD{0});
    m_font = context().getKey<LOGFONTW>(definition[L"Font"]);
}

SIZE ScriptNeedleElement::preferredSize(HDC dc, int, int availableHeight) {
    m_geometry = &NeedleGeometry::forHeight(availableHeight);
    // The surface has to match the new geometry, and clearPersistence then puts the scale back on
    // it. With persistence on, each size query therefore starts the trace afresh.
    m_persistence.resize(dc, m_geometry->traceWidth, m_geometry->traceHeight);
    clearPersistence();
    return SIZE{NeedleGeometry::width, m_geometry->height};
}

// Also called by clearPersistence with the off-screen surface, so everything must be placed
// relative to rect. It stores the scale limits in m_currentMin and m_currentMax, which drawTicks
// and clearPersistence read afterwards.
void ScriptNeedleElement::drawBackground(HDC dc, const RECT& rect) {
    const NeedleGeometry& g = *m_geometry;
    m_currentMin = currentValue(m_scaleMin);
    m_currentMax = currentValue(m_scaleMax);
    const COLORREF colour = foreColor();
    // With no brush the ellipse below stays unfilled and does not cover the outline.
    const cegui::SelectedObject brush(dc, GetStockObject(NULL_BRUSH), true);
    cegui::SelectedObject pen(dc, CreatePen(PS_SOLID, 1, colour), false);
    cegui::Font font(currentValue(m_font));
    const cegui::SelectedObject fontSelection(dc, font.handleRef());
    const cegui::ScopedTextColor textColour(dc, colour);
    const cegui::ViewportOriginScope origin(dc, rect.left + g.pivotX, rect.top + g.pivotY);

    // The outline: from the arc's ends down to the element's bottom row along the end rays.
    const int bottom = (rect.bottom - rect.top) - g.pivotY - 1;
    // The sides start one pixel outside the points that the needle's tip reaches at the two ends
    // of the scale.
    const POINT leftEnd = g.pointAt(0, g.needleLength);
    const POINT rightEnd = g.pointAt(1, g.needleLength);
    const POINT bottomLeft{g.bottomX(0, bottom) - 1, bottom};
    const POINT bottomRight{g.bottomX(1, bottom) + 1, bottom};
    cegui::drawLine(dc, POINT{leftEnd.x - 1, leftEnd.y + 1}, bottomLeft);
    cegui::drawLine(dc, bottomLeft, bottomRight);
    cegui::drawLine(dc, bottomRight, POINT{rightEnd.x + 1, rightEnd.y + 1});

    // The thicker pen stays selected for the ticks as well as the arc.
    pen.select(CreatePen(PS_SOLID, 2, colour), false);
    {
        // Only the circle's part down to the level of the arc's ends.
        const cegui::ClipRegion arc(
            dc, RECT{-g.radius, -g.radius, g.radius, g.pointAt(0, g.radius).y + 1});
        cegui::ellipse(dc, RECT{-g.radius, -g.radius, g.radius, g.radius});
    }

    const double span = m_currentMax - m_currentMin;
    // Turns a distance in pixels along the arc into a distance in scale units. For example, 5
    // pixels on an arc of 200 are 0.025 of it, or 1.25 units on a scale from 0 to 50.
    const double minimumStep = NeedleGeometry::minimumTickSpacing / (g.radius * g.sweep) * span;
    const ScaleTicks ticks = calculateScaleTicks(m_currentMin, m_currentMax, minimumStep, 1.5);
    // Labels at least a fifth of the scale apart: on every major tick or every few, and on the
    // middle ticks too when major ticks lie far enough apart.
    int every = 1;
    bool labelMiddle = true;
    if (ticks.major.size() >= 2) {
        // The number of major steps that one label needs. On a scale from 0 to 100, major ticks 10
        // apart give 0.2 / 0.1 = 2, so every second one is labelled; ticks 50 apart give 0.4, so
        // each is labelled and the middle ticks too.
        const double q =
            NeedleGeometry::minimumLabelSpacing / ((ticks.major[1] - ticks.major[0]) / span);
        every = std::max(1, static_cast<int>(std::ceil(q)));
        labelMiddle = q <= 0.5;
    }
    drawTicks(dc, ticks.major, NeedleGeometry::majorTickLength, true, every);
    drawTicks(dc, ticks.middle, NeedleGeometry::middleTickLength, labelMiddle, 1);
    drawTicks(dc, ticks.minor, NeedleGeometry::minorTickLength, false, 1);
}

// Needs m_currentMin and m_currentMax from drawBackground. labelEvery must be at least 1, since it
// divides the index; the count starts at the first tick in the list, not at the value zero.
void ScriptNeedleElement::drawTicks(HDC dc, const std::vector<double>& values, int length,
                                    bool labelled, int labelEvery) {
    const NeedleGeometry& g = *m_geometry;
    const double span = m_currentMax - m_currentMin;
    // Without a formatter there is no label text: the ticks stand alone.
    const NumberFormatter& formatter = currentValue(m_needleFormatter);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The tick's place as a fraction of the scale, 0 at the left end and 1 at the right: 25 on
        // a scale from 0 to 50 is 0.5.
        const double f = (values[i] - m_currentMin) / span;
        cegui::drawLine(dc, g.pointAt(f, g.radius), g.pointAt(f, g.radius + length));
        if (labelled && formatter && i % static_cast<std::size_t>(labelEvery) == 0) {
            drawLabel(dc, f, formatter(values[i]));
        }
    }
}

void ScriptNeedleElement::drawLabel(HDC dc, double fraction, const std::wstring& text) const {
    const cegui::ScopedBkMode mode(dc, TRANSPARENT);
    // The point handed to drawText is thus the middle of the text's baseline, which centres each
    // label on its tick's ray.
    const cegui::ScopedTextAlign alignment(dc, TA_BASELINE | TA_CENTER);
    cegui::drawText(dc, text, m_geometry->pointAt(fraction, m_geometry->labelRadius));
}

void ScriptNeedleElement::drawForeground(HDC dc, const RECT& rect) {
    const NeedleGeometry& g = *m_geometry;
    const RECT trace = moved(g.traceRect(), rect.left, rect.top);
    // Keeps the needle, with its two-pixel pen, inside the trace area. The clip and the copy below
    // use the coordinates of rect and so come before the origin moves to the pivot.
    const cegui::ClipRegion clip(dc, trace);
    if (m_persistenceOn) {
        // The surface holds the scale under the trace as well.
        cegui::bitBlt(dc, trace, m_persistence, POINT{0, 0}, SRCCOPY);
    }
    const cegui::ViewportOriginScope origin(dc, rect.left + g.pivotX, rect.top + g.pivotY);
    const cegui::SelectedObject pen(dc, CreatePen(PS_SOLID, 2, currentValue(m_needleColor)), false);
    drawNeedle(dc, m_currentValue);
}

void ScriptNeedleElement::drawNeedle(HDC dc, double value) {
    if (std::isnan(value))
        return;
    // Read again here because a value can be recorded after the scale has changed but before the
    // background is next drawn.
    m_currentMin = currentValue(m_scaleMin);
    m_currentMax = currentValue(m_scaleMax);
    double f = (value - m_currentMin) / (m_currentMax - m_currentMin);
    // Outside the scale the needle rests at the nearer end (and at the right end for a fraction
    // that is not a number: equal limits with a value at or above them).
    f = f < 1.0 ? f : 1.0;
    f = 0.0 < f ? f : 0.0;
    cegui::drawLine(dc, POINT{0, 0}, m_geometry->pointAt(f, m_geometry->needleLength));
}

// Resets the surface to the bare scale, without redrawing the current value or the extremes. While
// persistence is off it does nothing, so the surface is valid only after persistence has been
// switched on.
void ScriptNeedleElement::clearPersistence() {
    if (!m_persistenceOn)
        return;
    const NeedleGeometry& g = *m_geometry;
    cegui::fillRect(m_persistence, RECT{0, 0, g.traceWidth, g.traceHeight}, backColor());
    // The element's rectangle in the surface's coordinates: the scale lies where it lies on the
    // screen.
    drawBackground(m_persistence, RECT{-g.traceLeft, -g.traceTop,
                                       NeedleGeometry::width - g.traceLeft, g.height - g.traceTop});
    // Remembers the scale the trace was drawn for, which onScaleChanged compares with. It has to
    // follow drawBackground, which has just read these limits.
    m_traceMin = m_currentMin;
    m_traceMax = m_currentMax;
}

// Adds one needle and erases nothing. The origin is the one clearPersistence gets through its
// shifted rectangle, so the needles meet the scale drawn there.
void ScriptNeedleElement::recordPersistence(double value) {
    if (!m_persistenceOn)
        return;
    const NeedleGeometry& g = *m_geometry;
    const cegui::ViewportOriginScope pivot(m_persistence, g.pivotX - g.traceLeft,
                                           g.pivotY - g.traceTop);
    const cegui::SelectedObject pen(m_persistence,
                                    CreatePen(PS_SOLID, 2, currentValue(m_persistColor)), false);
    drawNeedle(m_persistence, value);
}

// The trace's needles point at values of its scale: another scale erases them, the same one sent
// again keeps them.
void ScriptNeedleElement::onScaleChanged() {
    if (currentValue(m_scaleMin) != m_traceMin || currentValue(m_scaleMax) != m_traceMax) {
        clearPersistence();
    }
    // The scale belongs to the background, so the whole element is repainted and not just the
    // foreground.
    invalidate();
}

void ScriptNeedleElement::onValueChanged() {
    // drawForeground paints this copy, not the property itself.
    m_currentValue = currentValue(m_value);
    recordPersistence(m_currentValue);
    invalidateForeground();
}

// Drawing a needle twice leaves the trace as it was, so both are recorded whichever changed.
void ScriptNeedleElement::onExtremesChanged() {
    // The extremes appear only in the trace, so without it there is nothing to repaint.
    if (!m_persistenceOn)
        return;
    recordPersistence(currentValue(m_lowestValue));
    recordPersistence(currentValue(m_highestValue));
    invalidateForeground();
}

void ScriptNeedleElement::onShowPersistenceChanged() {
    // Must be set before the call below, which tests it: switching on gives a fresh trace, while
    // switching off leaves the surface as it is, no longer shown.
    m_persistenceOn = currentValue(m_showPersistence);
    clearPersistence();
    invalidateForeground();
}

}  // namespace Ui
