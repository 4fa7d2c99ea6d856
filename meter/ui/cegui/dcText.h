#pragma once
// Checked text calls (unit "dcText") and the routines built on them.

#include <string>

#include "meter/ui/cegui/DrawTextFormat.h"
#include "platform/gdi/Gdi.h"

namespace cegui {

// The whole text at `at` under the context's alignment, font, colours and background mode.
void drawText(HDC dc, const std::wstring& text, POINT at);
void drawText(HDC dc, const std::wstring& text, POINT at, UINT options, const RECT& bounds);
SIZE textExtent(HDC dc, const std::wstring& text);
TEXTMETRICW textMetrics(HDC dc);

// The font height (lfHeight) at which `text` fits `width`: the given height when it fits already,
// else smaller heights (height times width / extent, toward zero) until it fits. A text too wide
// even at the smallest height ends the search there (height 1 or -1).
int fitFontHeight(HDC dc, LOGFONTW font, const std::wstring& text, int width);

// DrawText of the text in `bounds`; the result is `bounds` with the bottom DrawText measured
// (DT_CALCRECT) or the top plus the height it drew.
RECT drawTextInRect(HDC dc, const std::wstring& text, RECT bounds, DrawTextFormat format);

}  // namespace cegui
