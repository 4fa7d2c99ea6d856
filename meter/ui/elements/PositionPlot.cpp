/*
 * Fits a square between its labels and maps readings into it. Calling layout stores the square
 * that placing, chords and the non-static drawing methods all read, so it must come first; until
 * then the square is empty and no reading can be placed. Scales are passed in on each call and not
 * kept, so a point computed earlier does not follow a later change of scale or layout.
 */
#include "meter/ui/elements/PositionPlot.h"

#include <algorithm>
#include <cmath>

#include "meter/ui/cegui/Font.h"
#include "meter/ui/cegui/Icon.h"
#include "meter/ui/cegui/IconInfo.h"
#include "meter/ui/cegui/ScopedDcSetting.h"
#include "meter/ui/cegui/SelectedObject.h"
#include "meter/ui/cegui/dcDraw.h"
#include "meter/ui/cegui/dcText.h"
#include "meter/ui/elements/PixelMath.h"

namespace Ui {

namespace {

constexpr unsigned markerIcon = 109;

// Pixels per scale unit along one axis of `length` pixels; none without a usable span.
boost::optional<double> pixelsPerUnit(LONG length, double minimum, double maximum) {
    // Equal limits divide by zero and infinite ones give 0 or not-a-number, as a square of side 0
    // also does; the test below rejects them all. Reversed limits pass and give a negative factor,
    // which mirrors the axis.
    const double perUnit = length / (maximum - minimum);
    if (!std::isfinite(perUnit) || perUnit == 0)
        return boost::none;
    return perUnit;
}

}  // namespace

// The minimum label's height serves for both margins, above and below. With labels 30 x 12 and 24
// x 12 in 200 x 150, w is 146 and h is 126, so the side is 126, the square starts at (30, 12) and
// the returned size is 180 x 150.
SIZE PositionPlot::layout(SIZE minLabel, SIZE maxLabel, int availableWidth, int availableHeight) {
    const int w = availableWidth - (maxLabel.cx + minLabel.cx);
    const int h = availableHeight - 2 * minLabel.cy;
    const int side = std::max(0, std::min(w, h));
    m_rect = RECT{minLabel.cx, minLabel.cy, minLabel.cx + side, minLabel.cy + side};
    return SIZE{side + maxLabel.cx + minLabel.cx, side + 2 * minLabel.cy};
}

boost::optional<double> PositionPlot::xPixelsPerUnit(const Scales& scales) const {
    return pixelsPerUnit(m_rect.right - m_rect.left, scales.xMin, scales.xMax);
}

boost::optional<POINT> PositionPlot::place(double x, double y, const Scales& scales) const {
    const boost::optional<double> sx = xPixelsPerUnit(scales);
    const boost::optional<double> sy =
        pixelsPerUnit(m_rect.bottom - m_rect.top, scales.yMin, scales.yMax);
    if (!sx || !sy || std::isnan(x) || std::isnan(y))
        return boost::none;
    // Y is measured down from yMax because rows grow downward. On a 126-pixel square at (30, 12)
    // with scales of -10 to 10, a unit is 6.3 pixels, so (-2.5, 5) lands at column 30 + 47 and row
    // 12 + 31. Rounding down, not toward zero, puts a reading just left of the square at -1
    // instead of on its first column.
    return POINT{m_rect.left + toPixel(std::floor((x - scales.xMin) * *sx)),
                 m_rect.top + toPixel(std::floor((scales.yMax - y) * *sy))};
}

boost::optional<PositionPlot::Chords> PositionPlot::chordsThrough(double x, double y,
                                                                  const Scales& scales) const {
    const boost::optional<POINT> centre = place(x, y, scales);
    if (!centre)
        return boost::none;
    // The integer halving matches middle(), so chords and crosshair share one centre.
    const double radius = (m_rect.right - m_rect.left) / 2;
    // Half the length of the chord at distance `offset` from the circle's middle.
    auto halfChord = [radius](double offset) {
        const double square = radius * radius - offset * offset;
        // A maximum of 0 makes the offset infinite or not-a-number; the comparison then fails and
        // the length is 0.
        return square > 0 ? toPixel(std::sqrt(square)) : 0;
    };
    // The x offset sets the length of the vertical chord, and y that of the horizontal one. With
    // radius 63 and x = 6 of 10, the offset is 37.8 and the vertical chord reaches 50 pixels above
    // and below the middle.
    const int hx = halfChord(x / scales.xMax * radius);
    const int hy = halfChord(y / scales.yMax * radius);
    const POINT mid = middle();
    return Chords{{mid.x - hy, centre->y},
                  {mid.x + hy, centre->y},
                  {centre->x, mid.y - hx},
                  {centre->x, mid.y + hx}};
}

POINT PositionPlot::middle() const {
    return POINT{m_rect.left + (m_rect.right - m_rect.left) / 2,
                 m_rect.top + (m_rect.bottom - m_rect.top) / 2};
}

// The brush fills the whole interior, so the circle must be drawn before the crosshair, chords or
// marker, which it would cover.
void PositionPlot::drawCircle(HDC dc, COLORREF fill, COLORREF outline) const {
    cegui::SelectedObject pen(dc, CreatePen(PS_SOLID, 0, outline), false);
    cegui::SelectedObject brush(dc, CreateSolidBrush(fill), false);
    cegui::ellipse(dc, m_rect);
}

void PositionPlot::drawCrosshair(HDC dc, COLORREF colour) const {
    const POINT mid = middle();
    drawChords(dc,
               Chords{{m_rect.left, mid.y},
                      {m_rect.right, mid.y},
                      {mid.x, m_rect.top},
                      {mid.x, m_rect.bottom}},
               colour);
}

void PositionPlot::drawChords(HDC dc, const Chords& chords, COLORREF colour) const {
    cegui::SelectedObject pen(dc, CreatePen(PS_SOLID, 0, colour), false);
    cegui::drawLine(dc, chords.horizontalFrom, chords.horizontalTo);
    cegui::drawLine(dc, chords.verticalFrom, chords.verticalTo);
}

void PositionPlot::drawLabels(HDC dc, const Labels& labels, const LOGFONTW& font,
                              COLORREF colour) const {
    cegui::ScopedTextColor textColour(dc, colour);
    cegui::ScopedBkMode mode(dc, TRANSPARENT);
    cegui::Font labelFont(font);
    // The font is declared before its selection and therefore outlives it.
    cegui::SelectedObject selection(dc, labelFont.handleRef());
    // Metrics describe the font selected at the time, so this follows the selection. An ascent of
    // 16 with internal leading 4 puts the baseline 6 pixels below the middle.
    const TEXTMETRICW metrics = cegui::textMetrics(dc);
    // Half the capital height: the X labels stand level with the crosshair's middle.
    const int c = (metrics.tmAscent - metrics.tmInternalLeading) / 2;
    const POINT mid = middle();
    auto draw = [dc](const std::wstring& text, POINT at, UINT alignment) {
        cegui::ScopedTextAlign align(dc, alignment);
        cegui::drawText(dc, text, at);
    };
    // Each alignment makes the text grow away from the square, into the margins that layout
    // reserved.
    draw(labels.xMin, POINT{m_rect.left, mid.y + c}, TA_BASELINE | TA_RIGHT);
    draw(labels.xMax, POINT{m_rect.right, mid.y + c}, TA_BASELINE | TA_LEFT);
    draw(labels.yMax, POINT{mid.x, m_rect.top}, TA_BOTTOM | TA_CENTER);
    draw(labels.yMin, POINT{mid.x, m_rect.bottom}, TA_TOP | TA_CENTER);
}

void PositionPlot::drawMarker(HDC dc, POINT at, COLORREF colour) {
    cegui::Icon icon(markerIcon, SIZE{0, 0});
    const SIZE size = cegui::IconSize(icon);
    cegui::drawIcon(dc, at.x - size.cx / 2, at.y - size.cy / 2, icon, colour);
}

}  // namespace Ui
