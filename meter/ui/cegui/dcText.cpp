/*
 * Puts GDI text output and measuring behind checkWin32Result, so that a zero result is reported
 * with the call's text. fitFontHeight measures through textExtent with trial fonts selected into
 * the caller's context, and drawTextInRect turns DrawText's height into a rectangle.
 */
#include "meter/ui/cegui/dcText.h"

#include <cmath>

#include "meter/core/FatalCheck.h"
#include "meter/ui/cegui/SelectedObject.h"

namespace cegui {

namespace {
const char* const unit = "dcText";
}

void drawText(HDC dc, const std::wstring& text, POINT at) {
    checkWin32Result(::ExtTextOutW(dc, at.x, at.y, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr),
                     "::ExtTextOut(dc, at.x, at.y, 0, NULL, text.c_str(), text.size(), NULL)", unit, __LINE__);
}

void drawText(HDC dc, const std::wstring& text, POINT at, UINT options, const RECT& bounds) {
    checkWin32Result(
        ::ExtTextOutW(dc, at.x, at.y, options, &bounds, text.c_str(), static_cast<UINT>(text.size()), nullptr),
        "::ExtTextOut(dc, at.x, at.y, options, &bounds, text.c_str(), text.size(), NULL)", unit, __LINE__);
}

SIZE textExtent(HDC dc, const std::wstring& text) {
    SIZE result{};
    // With a null fit pointer GDI ignores the maximum extent of 0 and measures the whole string.
    checkWin32Result(::GetTextExtentExPointW(dc, text.c_str(), static_cast<int>(text.size()), 0, nullptr, nullptr, &result),
                     "::GetTextExtentPoint32(dc, text.c_str(), text.size(), &result)", unit, __LINE__);
    return result;
}

TEXTMETRICW textMetrics(HDC dc) {
    TEXTMETRICW result{};
    checkWin32Result(GetTextMetricsW(dc, &result), "GetTextMetrics(dc, &result)", unit, __LINE__);
    return result;
}

int fitFontHeight(HDC dc, LOGFONTW font, const std::wstring& text, int width) {
    int h = font.lfHeight;
    SelectedObject selection(dc, CreateFontIndirectW(&font), false);
    auto ratioOf = [&] {
        const SIZE extent = textExtent(dc, text);
        // An extent of 0, as for empty text, counts as fitting and avoids a division by zero.
        return extent.cx > 0 ? static_cast<double>(width) / extent.cx : 1.0;
    };
    double ratio = ratioOf();
    while (ratio < 1.0) {
        // Width 50 against an extent of 100 at height -20 gives ratio 0.5 and next -10.
        int next = static_cast<int>(std::trunc(ratio * h));
        // A height of 0 would mean the default size and never end: the search ends at the smallest
        // height, and every step makes progress.
        if (next == 0) {
            if (h == 1 || h == -1) break;
            // Width 0 goes from -20 straight to -1 and ends there.
            next = h > 0 ? 1 : -1;
        } else if (next == h) {
            next += h > 0 ? -1 : 1;
        }
        h = next;
        font.lfHeight = h;
        // The new font must be selected before ratioOf runs, since the extent depends on it.
        selection.select(CreateFontIndirectW(&font), false);
        ratio = ratioOf();
    }
    return h;
}

RECT drawTextInRect(HDC dc, const std::wstring& text, RECT bounds, DrawTextFormat format) {
    const int height = checkWin32Result(::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &bounds, format),
                                        "::DrawText(dc, text.c_str(), text.size(), &bounds, format)", unit, __LINE__);
    // Without DT_CALCRECT, top 50 and a drawn height of 32 give bottom 82.
    const LONG bottom = (format & DT_CALCRECT) ? bounds.bottom : bounds.top + height;
    return {bounds.left, bounds.top, bounds.right, bottom};
}

}  // namespace cegui
