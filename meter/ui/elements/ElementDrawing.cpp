/*
 * Draws icons, text and scroll fades for the elements. The icon and text routines return the
 * rectangle they cover, and a fade is prepared off screen and then put on the context in one
 * colour by paintInk.
 */
#include "meter/ui/elements/ElementDrawing.h"

#include "meter/ui/cegui/Bitmap.h"
#include "meter/ui/cegui/BrushOriginScope.h"
#include "meter/ui/cegui/Icon.h"
#include "meter/ui/cegui/IconInfo.h"
#include "meter/ui/cegui/MemoryDc.h"
#include "meter/ui/cegui/ScopedDcSetting.h"
#include "meter/ui/cegui/SelectedObject.h"
#include "meter/ui/cegui/dcDraw.h"
#include "meter/ui/cegui/dcText.h"

namespace Ui::elementDrawing {

void paintInk(HDC dc, const RECT& destination, HDC image, POINT source, COLORREF colour) {
    // The brush carries the ink colour, so it is selected before the blit.
    cegui::SelectedObject brush(dc, CreateSolidBrush(colour), false);
    cegui::bitBlt(dc, destination, image, source, inkRop);
}

SIZE iconSize(WORD resourceId) {
    const cegui::Icon icon(resourceId, SIZE{0, 0});
    return cegui::IconSize(icon);
}

RECT drawIcon(HDC dc, WORD resourceId, POINT at) {
    const cegui::Icon icon(resourceId, SIZE{0, 0});
    const SIZE size = cegui::IconSize(icon);
    // Sizes of 0 without DI_DEFAULTSIZE draw the icon at its own size, which matches the returned
    // rectangle.
    DrawIconEx(dc, at.x, at.y, icon, 0, 0, 0, nullptr, DI_NORMAL);
    return RECT{at.x, at.y, at.x + size.cx, at.y + size.cy};
}

RECT drawText(HDC dc, const std::wstring& text, POINT at) {
    const SIZE extent = cegui::textExtent(dc, text);
    // The returned rectangle starts at `at`, which holds only under this alignment.
    cegui::ScopedTextAlign alignment(dc, TA_LEFT | TA_TOP);
    cegui::drawText(dc, text, at);
    return RECT{at.x, at.y, at.x + extent.cx, at.y + extent.cy};
}

namespace {

constexpr WORD topFadeBitmap = 115;
constexpr WORD bottomFadeBitmap = 116;

// The fade's pattern as ink over the strip of `area` from `top` down.
void paintFade(HDC dc, const RECT& area, WORD bitmapId, LONG top, LONG height, COLORREF colour) {
    const LONG width = area.right - area.left;
    const cegui::MemoryDc strip(dc, width, height);
    cegui::patBlt(strip, RECT{0, 0, width, height}, WHITENESS);
    const cegui::Bitmap bitmap(bitmapId);
    {
        // The pattern brush repeats the bitmap across the strip, whatever its width.
        cegui::SelectedObject brush(strip, CreatePatternBrush(bitmap), false);
        // Starts the pattern at the strip's corner, wherever `area` lies on the target.
        cegui::BrushOriginScope origin(strip, POINT{0, 0});
        cegui::patBlt(strip, RECT{0, 0, width, height}, PATCOPY);
    }
    paintInk(dc, RECT{area.left, top, area.right, top + height}, strip, POINT{0, 0}, colour);
}

}  // namespace

void drawScrollFades(HDC dc, const RECT& area, bool hiddenAbove, bool hiddenBelow, COLORREF colour) {
    // The top bitmap's height serves both strips: with height 8 and a bottom of 150, the lower one
    // starts at 142.
    const LONG height = cegui::BitmapSize(cegui::Bitmap(topFadeBitmap)).cy;
    if (hiddenAbove) {
        paintFade(dc, area, topFadeBitmap, area.top, height, colour);
    }
    if (hiddenBelow) {
        paintFade(dc, area, bottomFadeBitmap, area.bottom - height, height, colour);
    }
}

}  // namespace Ui::elementDrawing
