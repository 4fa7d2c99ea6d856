#pragma once
// Drawing shared by the elements, so that captions, menus and soft keys look alike: captions of
// text or icon, the "ink" transfer that paints a black-and-white image's black pixels in a colour
// and leaves what lies under its white pixels, and the fades of a list that scrolls.

#include <string>

#include "meter/ui/IconId.h"
#include "platform/gdi/Gdi.h"

namespace Ui::elementDrawing {

// Raster operation PSDPxax: the brush where the source is black, the destination where it is white.
constexpr DWORD inkRop = 0x00B8074A;

// Paints `colour` over `destination` where `image` (from `source`) is black.
void paintInk(HDC dc, const RECT& destination, HDC image, POINT source, COLORREF colour);

// The start of an extent centred between low and high (each half truncated toward zero).
inline int centred(int low, int high, int extent) {
    return low + (high - low) / 2 - extent / 2;
}

// An icon of the program's resources at its own size.
SIZE iconSize(WORD resourceId);
// Draws the icon at its own size with its top-left corner at `at`; returns where it went.
RECT drawIcon(HDC dc, WORD resourceId, POINT at);
// Draws the text with its top-left corner at `at` (text alignment left and top for the call);
// returns where it went.
RECT drawText(HDC dc, const std::wstring& text, POINT at);

// The dithered fades at the top and bottom edge of a scrolled list's `area` that say rows are
// hidden above or below, in `colour`, over what is drawn there.
void drawScrollFades(HDC dc, const RECT& area, bool hiddenAbove, bool hiddenBelow, COLORREF colour);

}  // namespace Ui::elementDrawing
