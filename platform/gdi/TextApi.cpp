// Fonts, metrics and text output.

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/gdi/Canvas.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/FontLibrary.h"
#include "platform/gdi/FontObject.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiHandles.h"
#include "platform/gdi/TextLayout.h"
#include "platform/kernel/LastError.h"

using namespace platform::gdi;

namespace {

// Shares ownership of the DC and its font, so both stay alive until the text call that holds this
// returns.
struct TextContext {
    std::shared_ptr<DeviceContext> dc;
    std::shared_ptr<FontObject> font;
};

// Gives nothing when the DC is not found or has no font, so callers must test the result before
// using either pointer.
std::optional<TextContext> textContextOf(HDC dc) {
    auto context = dcOf(dc);
    if (!context) return std::nullopt;
    auto font = context->state().font.object;
    if (!font) {
        SetLastError(ERROR_INVALID_HANDLE);
        return std::nullopt;
    }
    return TextContext{context, font};
}

// Adds up the same advances that move the pen in drawGlyphs when it gets no spacing array, so
// measured and drawn widths agree.
int measure(FontObject& font, const wchar_t* text, std::size_t count) {
    int width = 0;
    for (std::size_t i = 0; i < count; ++i) width += font.face().advance(text[i], font.pixelSize());
    return width;
}

// The glyphs of `text` with their cell's top-left corner at (left, top), device coordinates.
void drawGlyphs(Canvas& canvas, FontObject& font, const wchar_t* text, std::size_t count, const int* spacing,
                LONG left, LONG top, COLORREF colour) {
    // Glyph rows are placed from the baseline: with top 100, an ascent of 12 and a glyph top of 9,
    // the first row lands at y 103.
    const LONG baseline = top + font.metrics().tmAscent;
    LONG pen = left;
    for (std::size_t i = 0; i < count; ++i) {
        auto glyph = font.face().glyph(text[i], font.pixelSize());
        const LONG x0 = pen + glyph->left;
        const LONG y0 = baseline - glyph->top;
        for (int y = 0; y < glyph->rows; ++y) {
            int x = 0;
            while (x < glyph->width) {
                while (x < glyph->width && !glyph->isSet(x, y)) ++x;
                // Each run of set pixels becomes one fill a pixel high: a row 0110 gives start 1
                // and end 3. Clear pixels at the end of a row leave x equal to start, and nothing
                // is drawn.
                int start = x;
                while (x < glyph->width && glyph->isSet(x, y)) ++x;
                if (x > start) canvas.fill(RECT{x0 + start, y0 + y, x0 + x, y0 + y + 1}, colour);
            }
        }
        pen += spacing ? spacing[i] : font.face().advance(text[i], font.pixelSize());
    }
}

// Works on its own copy of the area, so the caller's region stays unclipped; a null rect means no
// further clipping.
RectSet clippedTo(RectSet area, const RECT* rect) {
    if (rect) area.intersect(*rect);
    return area;
}

}  // namespace

HFONT CreateFontIndirectW(const LOGFONTW* logFont) {
    if (!logFont) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    LOGFONTW font = *logFont;
    // The caller's name may fill the whole array without a terminator, so the copy is terminated
    // before it is read as a string.
    font.lfFaceName[LF_FACESIZE - 1] = 0;
    FontFace* face = FontLibrary::instance().face(font.lfFaceName, font.lfWeight);
    if (!face) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return makeHandle<HFONT>(std::make_shared<FontObject>(font, *face));
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics) {
    auto text = textContextOf(dc);
    if (!text || !metrics) return FALSE;
    *metrics = text->font->metrics();
    return TRUE;
}

BOOL GetTextExtentExPointW(HDC dc, LPCWSTR string, int count, int maxExtent, LPINT fit, LPINT partialExtents,
                           LPSIZE size) {
    auto text = textContextOf(dc);
    // A null string is accepted only with a count of zero, which measures as width 0 and one line
    // height.
    if (!text || count < 0 || (count > 0 && !string)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FontObject& font = *text->font;
    int width = 0;
    int fitting = 0;
    for (int i = 0; i < count; ++i) {
        // The loop goes on past maxExtent, because size and partialExtents cover the whole string.
        // Advances of 5, 7 and 6 with maxExtent 12 give extents 5, 12 and 18, a fit of 2 and a
        // width of 18.
        width += font.face().advance(string[i], font.pixelSize());
        if (partialExtents) partialExtents[i] = width;
        if (width <= maxExtent) fitting = i + 1;
    }
    if (fit) *fit = fitting;
    if (size) *size = {width, font.metrics().tmHeight};
    return TRUE;
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR string, int count, LPSIZE size) {
    // The maxExtent of 0 affects only the fit count, which is not requested here.
    return GetTextExtentExPointW(dc, string, count, 0, nullptr, nullptr, size);
}

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR string, UINT count,
                 const int* spacing) {
    auto text = textContextOf(dc);
    if (!text || (count > 0 && !string)) return FALSE;
    DeviceContext& context = *text->dc;
    FontObject& font = *text->font;
    const auto& state = context.state();
    const TEXTMETRICW& tm = font.metrics();

    LONG width = 0;
    // This must follow the same spacing rule as drawGlyphs, or the alignment and the background
    // box would not match the glyphs.
    for (UINT i = 0; i < count; ++i) width += spacing ? spacing[i] : font.face().advance(string[i], font.pixelSize());
    const POINT at = context.toDevice(x, y);
    const UINT align = state.textAlign;
    LONG left = at.x;
    // TA_CENTER (6) contains the TA_RIGHT bit (2), so it is compared whole and tested first;
    // otherwise centred text would be taken for right-aligned. TA_BASELINE (24) and TA_BOTTOM (8)
    // need the same order below.
    if ((align & TA_CENTER) == TA_CENTER) left -= width / 2;
    else if (align & TA_RIGHT) left -= width;
    LONG top = at.y;
    if ((align & TA_BASELINE) == TA_BASELINE) top -= tm.tmAscent;
    else if (align & TA_BOTTOM) top -= tm.tmHeight;

    std::optional<RECT> bounds;
    if (rect) bounds = context.toDevice(*rect);
    RectSet area = context.drawableArea();
    // This comes before the check for a count of zero, so a call without text can still paint the
    // rectangle.
    if ((options & ETO_OPAQUE) && bounds) {
        Canvas canvas(*context.surface(), context.surfaceOffset(), area);
        canvas.fill(*bounds, state.backgroundColour);
    }
    if (count == 0) return TRUE;
    Canvas canvas(*context.surface(), context.surfaceOffset(),
                  clippedTo(area, (options & ETO_CLIPPED) && bounds ? &*bounds : nullptr));
    // With ETO_OPAQUE the text cell gets no fill of its own, whatever the background mode.
    if (!(options & ETO_OPAQUE) && state.backgroundMode == OPAQUE) {
        canvas.fill(RECT{left, top, left + width, top + tm.tmHeight}, state.backgroundColour);
    }
    drawGlyphs(canvas, font, string, count, spacing, left, top, state.textColour);
    return TRUE;
}

int DrawTextW(HDC dc, LPCWSTR string, int count, LPRECT rect, UINT format) {
    auto text = textContextOf(dc);
    if (!text || !rect || (count != 0 && !string)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    DeviceContext& context = *text->dc;
    FontObject& font = *text->font;
    const auto& state = context.state();
    const LONG lineHeight = font.metrics().tmHeight;
    // A negative count means that the string runs up to its terminator.
    std::wstring content = count < 0 ? std::wstring(string) : std::wstring(string, static_cast<std::size_t>(count));
    if (!(format & DT_NOPREFIX)) content = withoutPrefixes(content);
    if (content.empty()) {
        // Empty text still counts as one line high, and DT_CALCRECT gives it zero width.
        if (format & DT_CALCRECT) {
            rect->right = rect->left;
            rect->bottom = rect->top + lineHeight;
        }
        return lineHeight;
    }
    const bool singleLine = (format & DT_SINGLELINE) != 0;
    TextLayout layout(content, singleLine, (format & DT_WORDBREAK) != 0, rect->right - rect->left,
                      [&](const std::wstring& line) { return measure(font, line.data(), line.size()); });
    const LONG textHeight = static_cast<LONG>(layout.lines().size()) * lineHeight;
    // DT_CALCRECT ends here: the rectangle is resized to the text and nothing is drawn.
    if (format & DT_CALCRECT) {
        rect->right = rect->left + layout.widest();
        rect->bottom = rect->top + textHeight;
        return textHeight;
    }
    LONG top = rect->top;
    // Only a single line is aligned vertically. In a rectangle from 10 to 50 with line height 16,
    // DT_VCENTER gives top 22 and DT_BOTTOM gives 34.
    if (singleLine && (format & DT_VCENTER)) top = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    else if (singleLine && (format & DT_BOTTOM)) top = rect->bottom - lineHeight;

    const RECT bounds = context.toDevice(*rect);
    Canvas canvas(*context.surface(), context.surfaceOffset(),
                  clippedTo(context.drawableArea(), (format & DT_NOCLIP) ? nullptr : &bounds));
    for (std::size_t i = 0; i < layout.lines().size(); ++i) {
        const std::wstring& line = layout.lines()[i];
        const LONG lineWidth = layout.widths()[i];
        LONG left = rect->left;
        if (format & DT_CENTER) left = rect->left + (rect->right - rect->left - lineWidth) / 2;
        else if (format & DT_RIGHT) left = rect->right - lineWidth;
        const POINT at = context.toDevice(left, top + static_cast<LONG>(i) * lineHeight);
        if (state.backgroundMode == OPAQUE) {
            canvas.fill(RECT{at.x, at.y, at.x + lineWidth, at.y + lineHeight}, state.backgroundColour);
        }
        drawGlyphs(canvas, font, line.data(), line.size(), nullptr, at.x, at.y, state.textColour);
    }
    // An aligned single line returns the distance from the rectangle's top to the text's lower
    // edge, 22 - 10 + 16 = 28 in the centred case above.
    return singleLine && (format & (DT_VCENTER | DT_BOTTOM)) ? top - rect->top + lineHeight : textHeight;
}
