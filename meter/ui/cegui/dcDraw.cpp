/*
 * Thin wrappers over GDI drawing calls that take rectangles and points and pass each drawing
 * call's result to the fatal check with its text. What is drawn also depends on the pen, brush and
 * colours selected in the DC, which the caller sets up beforehand.
 */
#include "meter/ui/cegui/dcDraw.h"

#include "meter/core/FatalCheck.h"

namespace cegui {

namespace {
const char* const unit = "dcDraw";
}

// ETO_OPAQUE with no text fills the rectangle with the background colour, so no brush has to be
// made. The DC's own background colour is put back afterwards.
void fillRect(HDC dc, const RECT& location, COLORREF colour) {
    const COLORREF previous = SetBkColor(dc, colour);
    checkWin32Result(ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &location, nullptr, 0, nullptr),
                     "ExtTextOut(dc, 0, 0, ETO_OPAQUE, &location, 0, 0, 0)", unit, __LINE__);
    SetBkColor(dc, previous);
}

// LineTo leaves out the end point: with a one-pixel pen, (0, 0) to (10, 0) paints x from 0 to 9.
// The DC's current position stays at the end.
void drawLine(HDC dc, POINT start, POINT end) {
    checkWin32Result(MoveToEx(dc, start.x, start.y, nullptr), "MoveToEx(dc, start.x, start.y, NULL)", unit, __LINE__);
    checkWin32Result(LineTo(dc, end.x, end.y), "LineTo(dc, end.x, end.y)", unit, __LINE__);
}

// The source area has the destination's size, so nothing is scaled.
void bitBlt(HDC destination, const RECT& destinationLocation, HDC source, POINT sourceTopLeft, DWORD rop) {
    checkWin32Result(BitBlt(destination, destinationLocation.left, destinationLocation.top, width(destinationLocation),
                            height(destinationLocation), source, sourceTopLeft.x, sourceTopLeft.y, rop),
                     "BitBlt(destination, destinationLocation.left, destinationLocation.top, width(destinationLocation), "
                     "height(destinationLocation), source, sourceTopLeft.x, sourceTopLeft.y, rop)",
                     unit, __LINE__);
}

// Outlines with the selected pen and fills with the selected brush; a hollow brush leaves the
// inside alone.
void rectangle(HDC dc, const RECT& location) {
    checkWin32Result(Rectangle(dc, location.left, location.top, location.right, location.bottom),
                     "Rectangle(dc, location.left, location.top, location.right, location.bottom)", unit, __LINE__);
}

// The rectangle bounds the ellipse, which uses pen and brush as rectangle does.
void ellipse(HDC dc, const RECT& location) {
    checkWin32Result(Ellipse(dc, location.left, location.top, location.right, location.bottom),
                     "Ellipse(dc, location.left, location.top, location.right, location.bottom)", unit, __LINE__);
}

// Inverting the same rectangle twice brings the old pixels back.
void invertRect(HDC dc, const RECT& location) {
    checkWin32Result(InvertRect(dc, &location), "InvertRect(dc, &location)", unit, __LINE__);
}

// Combines the selected brush with what is there; a patterned brush is aligned to the DC's brush
// origin.
void patBlt(HDC dc, const RECT& location, DWORD rop) {
    checkWin32Result(PatBlt(dc, location.left, location.top, width(location), height(location), rop),
                     "PatBlt(dc, location.left, location.top, width(location), height(location), rop)", unit, __LINE__);
}

// Source pixels of transparentColor are skipped, leaving the destination as it was there.
void transparentImage(HDC destination, const RECT& destinationLocation, HDC source, POINT sourceTopLeft,
                      COLORREF transparentColor) {
    checkWin32Result(
        TransparentImage(destination, destinationLocation.left, destinationLocation.top, width(destinationLocation),
                         height(destinationLocation), source, sourceTopLeft.x, sourceTopLeft.y,
                         width(destinationLocation), height(destinationLocation), transparentColor),
        "TransparentImage(destination, destinationLocation.left, destinationLocation.top, width(destinationLocation), "
        "height(destinationLocation), source, sourceTopLeft.x, sourceTopLeft.y, width(destinationLocation), "
        "height(destinationLocation), transparentColor)",
        unit, __LINE__);
}

// The mask must be monochrome. Its 1 bits choose the foreground operation of rop4 and its 0 bits
// the background one, held in the top byte.
void maskBlt(HDC destination, const RECT& destinationLocation, HDC source, POINT sourceTopLeft, HBITMAP mask,
             POINT maskTopLeft, DWORD rop4) {
    checkWin32Result(MaskBlt(destination, destinationLocation.left, destinationLocation.top, width(destinationLocation),
                             height(destinationLocation), source, sourceTopLeft.x, sourceTopLeft.y, mask, maskTopLeft.x,
                             maskTopLeft.y, rop4),
                     "MaskBlt(destination, destinationLocation.left, destinationLocation.top, width(destinationLocation), "
                     "height(destinationLocation), source, sourceTopLeft.x, sourceTopLeft.y, mask, maskTopLeft.x, "
                     "maskTopLeft.y, rop4)",
                     unit, __LINE__);
}

}  // namespace cegui
