// Pixels, lines, shapes and block transfers.

#include <algorithm>
#include <vector>

#include "platform/gdi/BitmapObject.h"
#include "platform/gdi/Canvas.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiHandles.h"
#include "platform/gdi/Shapes.h"
#include "platform/gdi/Transfer.h"
#include "platform/kernel/LastError.h"

using namespace platform::gdi;

namespace {

// Points drawn in each period of a dashed line; the other 6 of the 24 are the gap.
constexpr int dashOn = 18;
constexpr int dashPeriod = 24;

// The canvas holds a plain reference to the surface, so the DC must keep its bitmap or target in
// place for as long as the canvas is in use.
Canvas canvasOf(DeviceContext& context) {
    return Canvas(*context.surface(), context.surfaceOffset(), context.drawableArea());
}

// Swaps reversed edges, since the row loops run from the smaller to the larger: (10, 5, 2, 8)
// becomes (2, 5, 10, 8).
RECT normalised(RECT r) {
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    return r;
}

// Draws the path of a line with the DC's pen (end point excluded).
void strokeLine(DeviceContext& context, Canvas& canvas, POINT from, POINT to) {
    const auto& state = context.state();
    const PenObject& pen = *state.pen.object;
    if (pen.style() == PS_NULL) return;
    const int w = pen.width();
    if (w > 1) {
        // A wide pen stamps a w by w square on each point, set back by half: w = 3 covers x - 1 to
        // x + 1, and w = 4 covers x - 2 to x + 1. The dash style is not looked at on this path, so
        // wide lines come out solid.
        const int half = w / 2;
        shapes::linePoints(from, to, [&](LONG x, LONG y, int) {
            canvas.fill(RECT{x - half, y - half, x - half + w, y - half + w}, pen.colour());
        });
        return;
    }
    const bool dashed = pen.style() == PS_DASH;
    if (!dashed && (from.x == to.x || from.y == to.y)) {
        // Straight across or down: one run, the end point left out.
        if (from == to) return;
        // The end point is left out in both directions: from x = 2 to 5 gives pixels 2 to 4, and
        // from 5 to 2 gives 3 to 5. Equal points must have returned before this, as the formula
        // would give them one pixel.
        RECT run = from.y == to.y ? RECT{std::min(from.x, to.x + 1), from.y, std::max(from.x + 1, to.x), from.y + 1}
                                  : RECT{from.x, std::min(from.y, to.y + 1), from.x + 1, std::max(from.y + 1, to.y)};
        canvas.fill(run, pen.colour());
        return;
    }
    const bool opaqueGaps = state.backgroundMode == OPAQUE;
    shapes::linePoints(from, to, [&](LONG x, LONG y, int index) {
        // Points 0 to 17 of each period are drawn and 18 to 23 are gap. In transparent background
        // mode the gap pixels are left untouched.
        if (!dashed || index % dashPeriod < dashOn) {
            canvas.plot(x, y, pen.colour());
        } else if (opaqueGaps) {
            canvas.plot(x, y, state.backgroundColour);
        }
    });
}

// The ring between two boxes' ellipses (the outline) and the inner ellipse (the interior).
void ellipse(Canvas& canvas, const RECT& outer, const RECT& inner, const std::optional<Pattern>& fill,
             std::optional<COLORREF> outline) {
    // Works row by row, the interior before the outline. With a null pen the caller passes the
    // same box twice and no outline, so the interior fills the whole ellipse.
    for (LONG y = outer.top; y < outer.bottom; ++y) {
        auto o = shapes::ellipseRow(outer, y);
        if (!o) continue;
        auto i = shapes::ellipseRow(inner, y);
        if (i && fill) canvas.fill(RECT{i->first, y, i->second, y + 1}, *fill);
        if (!outline) continue;
        // Rows above and below the inner ellipse are outline from edge to edge; on the others the
        // outline is the piece on either side of the interior.
        if (!i) {
            canvas.fill(RECT{o->first, y, o->second, y + 1}, *outline);
        } else {
            canvas.fill(RECT{o->first, y, i->first, y + 1}, *outline);
            canvas.fill(RECT{i->second, y, o->second, y + 1}, *outline);
        }
    }
}

// None means that the operation takes no pattern. A hollow brush gives black instead, so an
// operation that does take one can rely on having it.
std::optional<Pattern> patternFor(DeviceContext& context, RasterOp op) {
    if (!op.usesPattern()) return std::nullopt;
    auto pattern = context.brushPattern();
    return pattern ? pattern : Pattern::solid(0);
}

// Where a transfer takes its source from: a DC (its surface, seen through its viewport origin
// and surface offset) or, for TransparentImage, a bitmap.
struct Source {
    // Shared ownership keeps the surface alive while a transfer reads from it.
    std::shared_ptr<Surface> surface;
    // Surface position of the first source pixel. It is not checked against the surface bounds
    // here.
    POINT topLeft;
};

// Tries the handle as a DC first, then as a bitmap. With a viewport origin of (10, 0) and a
// surface offset of (100, 50), a DC's point (5, 5) becomes (115, 55); for a bitmap it stays (5,
// 5). Sets the last error when the handle is neither.
std::optional<Source> sourceOf(HANDLE handle, int x, int y) {
    if (auto context = lookupObjectAs<DeviceContext>(handle)) {
        POINT device = context->toDevice(x, y);
        POINT offset = context->surfaceOffset();
        return Source{context->surface(), {device.x + offset.x, device.y + offset.y}};
    }
    if (auto bitmap = lookupObjectAs<BitmapObject>(handle)) {
        return Source{bitmap->surface(), {x, y}};
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return std::nullopt;
}

}  // namespace

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
    auto context = dcOf(dc);
    if (!context) return CLR_INVALID;
    Canvas canvas = canvasOf(*context);
    POINT p = context->toDevice(x, y);
    // plot() would drop a clipped point without a word, so the clip is tested here to report it to
    // the caller.
    if (!canvas.clip().contains(p.x, p.y)) return CLR_INVALID;
    canvas.plot(p.x, p.y, colour);
    return colour & 0x00FFFFFF;
}

COLORREF GetPixel(HDC dc, int x, int y) {
    auto context = dcOf(dc);
    if (!context) return CLR_INVALID;
    POINT p = context->toDevice(x, y);
    // The drawable area is cut to the surface, so a point that passes this test is a valid pixel
    // position once the offset is added.
    if (!context->drawableArea().contains(p.x, p.y)) return CLR_INVALID;
    auto surface = context->surface();
    // Opens the access bracket before reading, so that a DIB section's current bytes are in the
    // 32-bit pixels.
    SurfaceAccess access(*surface);
    POINT offset = context->surfaceOffset();
    return surface->pixel(p.x + offset.x, p.y + offset.y);
}

BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous) {
    auto context = dcOf(dc);
    if (!context) return FALSE;
    if (previous) *previous = context->state().position;
    // Kept in logical coordinates, so a viewport origin changed before LineTo() shifts the start
    // of the line too. It is set after the old value has been handed out.
    context->state().position = {x, y};
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
    auto context = dcOf(dc);
    if (!context) return FALSE;
    POINT& position = context->state().position;
    Canvas canvas = canvasOf(*context);
    strokeLine(*context, canvas, context->toDevice(position.x, position.y), context->toDevice(x, y));
    // Moves on even when the pen draws nothing or the line is clipped away. The end point left out
    // of this line is the first point of the next one, so joined lines don't draw it twice.
    position = {x, y};
    return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    auto context = dcOf(dc);
    if (!context) return FALSE;
    RECT box = normalised(context->toDevice(RECT{left, top, right, bottom}));
    Canvas canvas = canvasOf(*context);
    const PenObject& pen = *context->state().pen.object;
    auto fill = context->brushPattern();
    if (pen.style() == PS_NULL) {
        if (fill) canvas.fill(box, *fill);
        return TRUE;
    }
    // Filled before the outline because a pen wider than 2 reaches further in than this one-pixel
    // margin and has to end up on top.
    if (fill) canvas.fill(RECT{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, *fill);
    if (pen.style() == PS_DASH && pen.width() == 1) {
        // Each side leaves out its end point, which the next side starts with, so every corner
        // belongs to one side. The dash count starts again on each side.
        const POINT corners[] = {{box.left, box.top}, {box.right - 1, box.top}, {box.right - 1, box.bottom - 1},
                                 {box.left, box.bottom - 1}, {box.left, box.top}};
        for (int i = 0; i < 4; ++i) strokeLine(*context, canvas, corners[i], corners[i + 1]);
        return TRUE;
    }
    // The outline is a band of the pen's width centred on the figure's edge.
    const LONG w = pen.width();
    // For a box from 0 to 10 and w = 3, half is 1, outer runs from -1 to 11 and inner from 2 to 8.
    // The left band is then pixels -1 to 1 and the right one 8 to 10, centred on the edge pixels 0
    // and 9.
    const LONG half = w / 2;
    RECT outer{box.left - half, box.top - half, box.right - 1 - half + w, box.bottom - 1 - half + w};
    RECT inner{box.left - half + w, box.top - half + w, box.right - 1 - half, box.bottom - 1 - half};
    const COLORREF c = pen.colour();
    // The bands meet and leave no interior, as with a box from 0 to 4 and w = 3, where inner runs
    // from 2 to 2. One fill then covers the whole figure.
    if (isEmpty(inner)) {
        canvas.fill(outer, c);
        return TRUE;
    }
    // Top and bottom bands take the full width and the side bands fit between them, so no pixel is
    // filled twice.
    canvas.fill(RECT{outer.left, outer.top, outer.right, inner.top}, c);
    canvas.fill(RECT{outer.left, inner.bottom, outer.right, outer.bottom}, c);
    canvas.fill(RECT{outer.left, inner.top, inner.left, inner.bottom}, c);
    canvas.fill(RECT{inner.right, inner.top, outer.right, inner.bottom}, c);
    return TRUE;
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
    auto context = dcOf(dc);
    if (!context) return FALSE;
    RECT box = normalised(context->toDevice(RECT{left, top, right, bottom}));
    Canvas canvas = canvasOf(*context);
    const PenObject& pen = *context->state().pen.object;
    auto fill = context->brushPattern();
    if (pen.style() == PS_NULL) {
        ellipse(canvas, box, box, fill, std::nullopt);
        return TRUE;
    }
    const LONG w = pen.width();
    const LONG half = w / 2;
    // With w = 1 the outer ellipse fits the box itself and the inner one lies a pixel inside. With
    // w = 3, a box from 0 to 10 gives outer -1 to 11 and inner 2 to 8, the same band as in
    // Rectangle().
    RECT outer{box.left - half, box.top - half, box.right + (w - 1 - half), box.bottom + (w - 1 - half)};
    RECT inner{outer.left + w, outer.top + w, outer.right - w, outer.bottom - w};
    ellipse(canvas, outer, inner, fill, pen.colour());
    return TRUE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    auto context = dcOf(dc);
    auto object = lookupObjectAs<BrushObject>(brush);
    // A null rectangle is reported with the same error as a bad handle.
    if (!context || !object || !rect) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const auto& state = context->state();
    // The brush is the one passed in, not the selected one, but a monochrome pattern still takes
    // this DC's colours and brush origin. A hollow brush draws nothing and counts as success.
    if (auto pattern = object->resolve(state.textColour, state.backgroundColour, state.brushOrigin)) {
        Canvas canvas = canvasOf(*context);
        canvas.fill(context->toDevice(*rect), *pattern);
    }
    return 1;
}

BOOL InvertRect(HDC dc, const RECT* rect) {
    auto context = dcOf(dc);
    if (!context || !rect) return FALSE;
    Canvas canvas = canvasOf(*context);
    canvas.fill(context->toDevice(*rect), Pattern::solid(0), ropInvert);
    return TRUE;
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    auto context = dcOf(dc);
    if (!context) return FALSE;
    const RasterOp op = RasterOp::fromRop3(rop);
    // A negative width or height reaches back from the starting point: x = 10 with width -4 covers
    // pixels 6 to 9.
    RECT area = normalised(context->toDevice(RECT{x, y, x + width, y + height}));
    Canvas canvas = canvasOf(*context);
    // fill() needs a pattern in any case, so black stands in when the operation takes none.
    canvas.fill(area, patternFor(*context, op).value_or(Pattern::solid(0)), op);
    return TRUE;
}

BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            DWORD rop) {
    const RasterOp op = RasterOp::fromRop3(rop);
    // Without a source in the operation the source handle is not looked at, so it may be null.
    if (!op.usesSource()) return PatBlt(destination, x, y, width, height, rop);
    auto context = dcOf(destination);
    if (!context) return FALSE;
    // sourceOf() accepts bitmaps as well, so the handle is first checked to be a DC.
    auto from = lookupObjectAs<DeviceContext>(source) ? sourceOf(source, sourceX, sourceY) : std::nullopt;
    if (!from) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto pattern = patternFor(*context, op);
    std::vector<std::uint32_t> patternRow;
    RECT dest = context->toDevice(RECT{x, y, x + width, y + height});
    transfer(*context, dest, *from->surface, from->topLeft,
             [&](LONG row, LONG column, int n, std::uint32_t* pixels, const std::uint32_t* sourcePixels, LONG, LONG) {
                 const std::uint32_t* p = nullptr;
                 if (pattern) {
                     patternRow.resize(static_cast<std::size_t>(n));
                     // Takes the run's device position, so the brush pattern stays aligned however
                     // the clip splits the area.
                     pattern->fillRow(column, row, n, patternRow.data());
                     p = patternRow.data();
                 }
                 op.applyRow(p, sourcePixels, pixels, n);
             });
    return TRUE;
}

BOOL MaskBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
             HBITMAP mask, int maskX, int maskY, DWORD rop4) {
    // Bits 16 to 23 hold the operation for set mask bits and bits 24 to 31 the one for clear bits.
    // In 0xAACC0020 these are 0xCC, which copies the source, and 0xAA, which keeps the
    // destination.
    const RasterOp fore(static_cast<std::uint8_t>(rop4 >> 16));
    const RasterOp back(static_cast<std::uint8_t>(rop4 >> 24));
    // Without a mask just the foreground operation applies, so the background byte is cut off.
    if (!mask) return BitBlt(destination, x, y, width, height, source, sourceX, sourceY, (rop4 & 0x00FF0000));
    auto context = dcOf(destination);
    auto maskBitmap = lookupObjectAs<BitmapObject>(mask);
    auto from = lookupObjectAs<DeviceContext>(source) ? sourceOf(source, sourceX, sourceY) : std::nullopt;
    if (!context || !maskBitmap || !from) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const Surface& maskSurface = *maskBitmap->surface();
    std::optional<Pattern> pattern;
    if (fore.usesPattern() || back.usesPattern()) pattern = context->brushPattern().value_or(Pattern::solid(0));
    std::vector<std::uint32_t> patternRow;
    RECT dest = context->toDevice(RECT{x, y, x + width, y + height});
    transfer(*context, dest, *from->surface, from->topLeft,
             [&](LONG row, LONG column, int n, std::uint32_t* pixels, const std::uint32_t* sourcePixels, LONG, LONG) {
                 // apply() gets a pattern value for each pixel, so the row is zeroed to have one
                 // even when neither operation uses a pattern.
                 patternRow.assign(static_cast<std::size_t>(n), 0);
                 if (pattern) pattern->fillRow(column, row, n, patternRow.data());
                 // Measured from the top of the whole destination, not of the clipped run, so
                 // clipping doesn't shift the mask: with dest.top = 20 and maskY = 2, row 25 reads
                 // mask row 7.
                 const LONG my = maskY + (row - dest.top);
                 for (int i = 0; i < n; ++i) {
                     const LONG mx = maskX + (column + i - dest.left);
                     // Outside the mask counts as a 0 bit.
                     const bool set = my >= 0 && my < maskSurface.height() && mx >= 0 && mx < maskSurface.width() &&
                                      maskSurface.pixel(mx, my) != 0;
                     pixels[i] = (set ? fore : back).apply(patternRow[i], sourcePixels[i], pixels[i]);
                 }
             });
    return TRUE;
}

BOOL TransparentImage(HDC destination, int x, int y, int width, int height, HANDLE source, int sourceX,
                      int sourceY, int sourceWidth, int sourceHeight, COLORREF transparent) {
    auto context = dcOf(destination);
    auto from = sourceOf(source, sourceX, sourceY);
    if (!context || !from || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0) {
        // dcOf() and sourceOf() have already set the error for a bad handle, so just a bad size is
        // left to report.
        if (context && from) SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The top byte is dropped so that the key compares equal to pixels, which carry colour in the
    // low 24 bits.
    const std::uint32_t key = transparent & 0x00FFFFFF;
    RECT dest = context->toDevice(RECT{x, y, x + width, y + height});
    if (sourceWidth == width && sourceHeight == height) {
        transfer(*context, dest, *from->surface, from->topLeft,
                 [&](LONG, LONG, int n, std::uint32_t* pixels, const std::uint32_t* sourcePixels, LONG, LONG) {
                     for (int i = 0; i < n; ++i) {
                         if (sourcePixels[i] != key) pixels[i] = sourcePixels[i];
                     }
                 });
        return TRUE;
    }
    // Stretched: each destination pixel takes the nearest source pixel.
    Surface& surface = *from->surface;
    RectSet area = context->drawableArea();
    // This path reads the source directly and not through transfer(), so it has to open the
    // source's access bracket itself.
    SurfaceAccess access(surface);
    Canvas canvas(*context->surface(), context->surfaceOffset(), std::move(area));
    canvas.forEachRow(dest, [&](LONG row, LONG column, int n, std::uint32_t* pixels) {
        // Integer division rounds down: stretching 4 source rows to 10, destination rows 0 to 2
        // read source row 0, 3 and 4 read row 1, 5 to 7 read row 2, and 8 and 9 read row 3.
        const LONG sy = from->topLeft.y + (row - dest.top) * sourceHeight / height;
        if (sy < 0 || sy >= surface.height()) return;
        for (int i = 0; i < n; ++i) {
            const LONG sx = from->topLeft.x + (column + i - dest.left) * sourceWidth / width;
            // A source position outside the surface leaves the destination pixel as it was.
            if (sx < 0 || sx >= surface.width()) continue;
            const std::uint32_t c = surface.pixel(sx, sy);
            if (c != key) pixels[i] = c;
        }
    });
    return TRUE;
}
