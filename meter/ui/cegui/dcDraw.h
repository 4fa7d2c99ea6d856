#pragma once
// Checked drawing calls: a failing call stops the program with its call text (unit "dcDraw").

#include "platform/gdi/Gdi.h"

namespace cegui {

inline LONG width(const RECT& r) { return r.right - r.left; }
inline LONG height(const RECT& r) { return r.bottom - r.top; }

// Fills `location` (right and bottom excluded) in `colour`; the background colour is left as it was.
void fillRect(HDC dc, const RECT& location, COLORREF colour);
void drawLine(HDC dc, POINT start, POINT end);
void bitBlt(HDC destination, const RECT& destinationLocation, HDC source, POINT sourceTopLeft, DWORD rop);
void rectangle(HDC dc, const RECT& location);
void ellipse(HDC dc, const RECT& location);
void invertRect(HDC dc, const RECT& location);
void patBlt(HDC dc, const RECT& location, DWORD rop);
void transparentImage(HDC destination, const RECT& destinationLocation, HDC source, POINT sourceTopLeft,
                      COLORREF transparentColor);
void maskBlt(HDC destination, const RECT& destinationLocation, HDC source, POINT sourceTopLeft, HBITMAP mask,
             POINT maskTopLeft, DWORD rop4);

}  // namespace cegui
