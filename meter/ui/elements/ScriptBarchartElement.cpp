/*
 * Paints a linear scale and a bar for the current reading, both placed through the same Track so
 * that the bar's end lines up with the ticks. loadProperties() fetches the keys that sizing and
 * painting read, and splits the watched ones into two subscriptions: a scale change invalidates
 * the element, a new reading only its foreground. The values behind the keys are read afresh at
 * each paint.
 */
#include "meter/ui/elements/ScriptBarchartElement.h"

#include <cmath>
#include <vector>

#include "meter/ui/ScaleTicks.h"
#include "meter/ui/cegui/Font.h"
#include "meter/ui/cegui/ScopedDcSetting.h"
#include "meter/ui/cegui/SelectedObject.h"
#include "meter/ui/cegui/dcDraw.h"
#include "meter/ui/cegui/dcText.h"
#include "meter/ui/elements/PixelMath.h"
#include "meter/ui/elements/Subscriptions.h"

namespace Ui {

namespace {

// The track of the bar and the scale within the element's rectangle.
struct Track {
    // A rectangle 200 wide and 50 high at the origin gives left 7, width 186 and baseline 42,
    // which leaves the lowest 8 rows to the bar.
    explicit Track(const RECT& r)
        : left(r.left + ScriptBarchartElement::margin),
          width(r.right - r.left - 2 * ScriptBarchartElement::margin),
          baseline(r.bottom - ScriptBarchartElement::barHeight) {}
    LONG left;
    LONG width;
    LONG baseline;
};

}  // namespace

ScriptBarchartElement::ScriptBarchartElement(std::wstring name, LayoutInterface* layout,
                                             ScriptContext* context)
    : ScriptGuiElement(std::move(name), layout, context, kind) {}

void ScriptBarchartElement::loadProperties(const ScriptRef& definition) {
    ScriptGuiElement::loadProperties(definition);
    m_scaleMin = context().getKey<double>(definition[L"ScaleMin"], 0.0);
    m_scaleMax = context().getKey<double>(definition[L"ScaleMax"], 0.0);
    m_scaleMinText = context().getKey<UiString>(definition[L"ScaleMinText"]);
    m_scaleMaxText = context().getKey<UiString>(definition[L"ScaleMaxText"]);
    m_scaleConnection = subscribe(context(), this, &ScriptBarchartElement::invalidate, m_scaleMin,
                                  m_scaleMax, m_scaleMinText, m_scaleMaxText);
    m_value = context().getKey<double>(definition[L"Value"], 0.0);
    m_font = context().getKey<LOGFONTW>(definition[L"Font"]);
    m_readingLevel = context().getKey<double>(definition[L"ReadingLevel"], 0.0);
    m_levelColors.read(context(), definition[L"LevelColors"]);
    // The level is watched along with the value because it picks the bar's colour.
    m_valueConnection = subscribe(context(), this, &ScriptBarchartElement::invalidateForeground,
                                  m_value, m_readingLevel);
}

SIZE ScriptBarchartElement::preferredSize(HDC dc, int availableWidth, int) {
    // One text line for the scale texts, the major ticks and the bar.
    cegui::Font font(currentValue(m_font));
    const cegui::SelectedObject selection(dc, font.handleRef());
    // Takes all the width offered; a font 16 pixels high gives a height of 16 + 11 + 8 = 35.
    return SIZE{availableWidth, cegui::textMetrics(dc).tmHeight + majorTick + barHeight};
}

void ScriptBarchartElement::drawBackground(HDC dc, const RECT& rect) {
    const double min = currentValue(m_scaleMin);
    const double max = currentValue(m_scaleMax);
    const COLORREF colour = foreColor();
    const cegui::SelectedObject pen(dc, CreatePen(PS_SOLID, 0, colour), false);
    const cegui::ScopedBkMode mode(dc, TRANSPARENT);
    cegui::Font font(currentValue(m_font));
    // Declared after the font, so it is destroyed first and the font is no longer needed by the
    // selection when it goes.
    const cegui::SelectedObject fontSelection(dc, font.handleRef());
    const cegui::ScopedTextColor textColour(dc, colour);
    {
        cegui::ScopedTextAlign alignment(dc, TA_LEFT | TA_TOP);
        cegui::drawText(dc, currentValue(m_scaleMinText).text(), POINT{rect.left, rect.top});
        SetTextAlign(dc, TA_RIGHT | TA_TOP);
        cegui::drawText(dc, currentValue(m_scaleMaxText).text(), POINT{rect.right, rect.top});
    }

    const Track track(rect);
    // A scale of 0 to 93 on a track 186 pixels wide gives 0.5 units per pixel, hence ticks at
    // least 1.5 units apart.
    const double unitsPerPixel = (max - min) / track.width;
    // Ticks at least 3 pixels apart.
    const ScaleTicks ticks = calculateScaleTicks(min, max, 3 * unitsPerPixel, 1.5);
    cegui::drawLine(dc, POINT{track.left, track.baseline},
                    POINT{track.left + track.width, track.baseline});
    const std::pair<const std::vector<double>*, int> groups[] = {
        {&ticks.major, majorTick}, {&ticks.middle, middleTick}, {&ticks.minor, minorTick}};
    for (const auto& [values, length] : groups) {
        for (double v : *values) {
            // Measured from the scale's minimum: at 0.5 units per pixel and a minimum of 0, the
            // value 31 stands 62 pixels right of the track's left end.
            const LONG x = track.left + toPixel((v - min) / unitsPerPixel);
            cegui::drawLine(dc, POINT{x, track.baseline}, POINT{x, track.baseline - length});
        }
    }
}

void ScriptBarchartElement::drawForeground(HDC dc, const RECT& rect) {
    const double min = currentValue(m_scaleMin);
    const double max = currentValue(m_scaleMax);
    // A reading off the scale is held at the nearer end. When minimum and maximum are equal the
    // division gives an infinity or NaN; the negated test below also catches NaN, so the bar is
    // then empty or full, never of undefined length.
    double fraction = (currentValue(m_value) - min) / (max - min);
    if (fraction > 1) {
        fraction = 1;
    } else if (!(fraction >= 0)) {
        fraction = 0;
    }
    const Track track(rect);
    const COLORREF colour = m_levelColors.colourFor(currentValue(m_readingLevel), foreColor());
    // The added 0.5 rounds the length to the nearest pixel: a quarter of 186 is 46.5, drawn as 47.
    cegui::fillRect(dc,
                    RECT{track.left, track.baseline,
                         track.left + toPixel(track.width * fraction + 0.5), rect.bottom},
                    colour);
}

}  // namespace Ui
