// Device contexts and the objects selected into them.

#include <cstring>

#include "platform/gdi/BitmapObject.h"
#include "platform/gdi/BrushObject.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/DibSurface.h"
#include "platform/gdi/FontObject.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiHandles.h"
#include "platform/gdi/PenObject.h"
#include "platform/gdi/RegionObject.h"
#include "platform/kernel/LastError.h"

using namespace platform::gdi;

namespace {

// Puts a new object and its handle into one slot of the DC state. The old handle is read before it
// is overwritten and returned, so the caller can select it again later.
template <class T>
HGDIOBJ reselect(DeviceContext::Selection<T>& selection, HGDIOBJ handle, std::shared_ptr<T> object) {
    HGDIOBJ previous = selection.handle;
    selection.object = std::move(object);
    selection.handle = handle;
    return previous;
}

}  // namespace

HDC CreateCompatibleDC(HDC) { return makeHandle<HDC>(std::make_shared<DeviceContext>(nullptr)); }

// Only a handle that resolves to a device context gets through; other kinds go to DeleteObject or
// DestroyIcon.
BOOL DeleteDC(HDC dc) {
    if (!lookupObjectAs<DeviceContext>(dc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return releaseObject(dc) ? TRUE : FALSE;
}

// The switch on kind() is what makes each static_pointer_cast valid, so a new case must cast to
// the class that reports that kind. Bitmaps, pens, brushes and fonts return the handle they
// replace.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ handle) {
    auto context = dcOf(dc);
    auto object = lookupObject(handle);
    if (!context || !object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto& state = context->state();
    switch (object->kind()) {
    case GdiObject::Kind::bitmap:
        // A bitmap becomes the drawing target, so only a memory DC accepts one.
        if (!context->isMemory()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        return reselect(state.bitmap, handle, std::static_pointer_cast<BitmapObject>(object));
    case GdiObject::Kind::pen:
        return reselect(state.pen, handle, std::static_pointer_cast<PenObject>(object));
    case GdiObject::Kind::brush:
        return reselect(state.brush, handle, std::static_pointer_cast<BrushObject>(object));
    case GdiObject::Kind::font:
        return reselect(state.font, handle, std::static_pointer_cast<FontObject>(object));
    case GdiObject::Kind::region: {
        // Selecting a region makes a copy of it the clip region.
        state.clipRegion = std::static_pointer_cast<RegionObject>(object)->rects();
        // The result is a region code cast to a pointer, not a handle, so it can't be selected
        // again to restore the earlier clip.
        return reinterpret_cast<HGDIOBJ>(static_cast<LONG_PTR>(state.clipRegion->rects().size() > 1 ? COMPLEXREGION : SIMPLEREGION));
    }
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

// Device contexts and icons are refused here because DeleteDC and DestroyIcon release them.
BOOL DeleteObject(HGDIOBJ handle) {
    auto object = lookupObject(handle);
    if (!object || object->kind() == GdiObject::Kind::dc || object->kind() == GdiObject::Kind::icon) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return releaseObject(handle) ? TRUE : FALSE;
}

// Describes bitmaps and fonts only. A null buffer asks for the size needed, whatever size says; a
// buffer that is too small gets nothing written and the result is 0.
int GetObjectW(HGDIOBJ handle, int size, LPVOID buffer) {
    auto object = lookupObject(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (auto bitmap = std::dynamic_pointer_cast<BitmapObject>(object)) {
        if (!buffer) return sizeof(BITMAP);
        if (size < static_cast<int>(sizeof(BITMAP))) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        const Surface& s = *bitmap->surface();
        BITMAP info{};
        info.bmWidth = s.width();
        info.bmHeight = s.height();
        info.bmPlanes = 1;
        info.bmBitsPixel = static_cast<WORD>(s.bitsPerPixel());
        // Rows are rounded up to 16 bits: 17 pixels at 1 bit take 4 bytes.
        info.bmWidthBytes = ((s.width() * s.bitsPerPixel() + 15) / 16) * 2;
        // A DIB section reports its own stride and a pointer to its pixels, replacing the 16-bit
        // figure above. For other bitmaps bmBits stays null.
        if (auto* dib = dynamic_cast<DibSurface*>(bitmap->surface().get())) {
            info.bmBits = dib->bits();
            info.bmWidthBytes = dib->stride();
        }
        std::memcpy(buffer, &info, sizeof info);
        return sizeof(BITMAP);
    }
    if (auto font = std::dynamic_pointer_cast<FontObject>(object)) {
        if (!buffer) return sizeof(LOGFONTW);
        if (size < static_cast<int>(sizeof(LOGFONTW))) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::memcpy(buffer, &font->logFont(), sizeof(LOGFONTW));
        return sizeof(LOGFONTW);
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

// The DC is only checked for validity; the bitmap has 32 bits per pixel whichever DC is passed. A
// width or height of 0 is accepted.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    if (!dcOf(dc)) return nullptr;
    if (width < 0 || height < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return makeHandle<HBITMAP>(std::make_shared<BitmapObject>(std::make_shared<Surface>(width, height, 32)));
}

// Reads the caller's rows from the top down and widens each pixel to one 32-bit value. With null
// bits the surface stays as its constructor left it.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    if (width < 0 || height < 0 || planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto surface = std::make_shared<Surface>(width, height, static_cast<int>(bitsPerPixel));
    if (bits) {
        const auto* in = static_cast<const std::uint8_t*>(bits);
        const int stride = ((width * static_cast<int>(bitsPerPixel) + 15) / 16) * 2;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* row = in + static_cast<std::ptrdiff_t>(y) * stride;
            std::uint32_t* out = surface->row(y);
            for (int x = 0; x < width; ++x) {
                if (bitsPerPixel == 1) {
                    // The leftmost pixel is the highest bit of its byte: x = 10 reads bit 5 of
                    // row[1]. Set bits become white, which lets a monochrome bitmap serve as an
                    // AND mask.
                    out[x] = ((row[x / 8] >> (7 - x % 8)) & 1) ? 0x00FFFFFFu : 0u;
                } else {
                    // Blue, green, red, unused in memory.
                    const std::uint8_t* p = row + x * 4;
                    // Bytes 10 20 30 (hex) become 0x00102030, with red in the low byte as in
                    // COLORREF.
                    out[x] = RGB(p[2], p[1], p[0]);
                }
            }
        }
    }
    return makeHandle<HBITMAP>(std::make_shared<BitmapObject>(std::move(surface)));
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
    // The height may be negative but not zero, since its sign gives the row order; the width must
    // be positive.
    if (!info || usage != DIB_RGB_COLORS || section != nullptr || info->bmiHeader.biCompression != BI_RGB ||
        (info->bmiHeader.biBitCount != 24 && info->bmiHeader.biBitCount != 32) || info->bmiHeader.biWidth <= 0 ||
        info->bmiHeader.biHeight == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const LONG height = info->bmiHeader.biHeight;
    // A height of -480 makes 480 rows with the last argument false, for top-down; 480 passes true,
    // for bottom-up.
    auto surface = std::make_shared<DibSurface>(info->bmiHeader.biWidth, height < 0 ? -height : height,
                                                info->bmiHeader.biBitCount, height > 0);
    // This has to come before the next line, which moves surface away and leaves it null. The
    // pointer leads into the surface's own memory, so it is no use once the surface is gone.
    if (bits) *bits = surface->bits();
    return makeHandle<HBITMAP>(std::make_shared<BitmapObject>(std::move(surface)));
}

HBRUSH CreateSolidBrush(COLORREF colour) { return makeHandle<HBRUSH>(BrushObject::solid(colour)); }

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    auto object = lookupObjectAs<BitmapObject>(bitmap);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // An empty tile can't be repeated: Pattern takes a width of 0 to mean a solid colour, and its
    // row lookup divides by the height.
    if (object->surface()->width() == 0 || object->surface()->height() == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return makeHandle<HBRUSH>(BrushObject::pattern(*copySurface(*object->surface())));
}

HPEN CreatePen(int style, int width, COLORREF colour) {
    if (style != PS_SOLID && style != PS_DASH && style != PS_NULL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return makeHandle<HPEN>(std::make_shared<PenObject>(style, width, colour));
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    // Corners may come in any order: (10, 20, 0, 5) becomes (0, 5, 10, 20).
    RECT r{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    return makeHandle<HRGN>(std::make_shared<RegionObject>(RectSet(r)));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

// Returns ERROR on failure, so callers can tell it from NULLREGION, the result for a region
// without rectangles.
int GetRgnBox(HRGN region, LPRECT rect) {
    auto object = lookupObjectAs<RegionObject>(region);
    if (!object || !rect) {
        SetLastError(ERROR_INVALID_HANDLE);
        return ERROR;
    }
    *rect = object->rects().bounds();
    const auto count = object->rects().rects().size();
    return count == 0 ? NULLREGION : count == 1 ? SIMPLEREGION : COMPLEXREGION;
}


// Takes only the bit count and the sign of the height from info, and never fills it in. The size
// comes from the surface, so bits must have room for lines rows of the surface's width.
int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT usage) {
    auto object = lookupObjectAs<BitmapObject>(bitmap);
    if (!object || !info || !bits || usage != DIB_RGB_COLORS ||
        (info->bmiHeader.biBitCount != 24 && info->bmiHeader.biBitCount != 32)) {
        SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return 0;
    }
    Surface& surface = *object->surface();
    SurfaceAccess access(surface);
    const int bytes = info->bmiHeader.biBitCount / 8;
    // DIB rows are rounded up to 32 bits: 5 pixels at 24 bits are 15 bytes, so the stride is 16.
    // The padding byte is not written.
    const int stride = ((surface.width() * bytes * 8 + 31) / 32) * 4;
    const bool bottomUp = info->bmiHeader.biHeight > 0;
    int copied = 0;
    for (UINT i = 0; i < lines && static_cast<int>(start + i) < surface.height(); ++i, ++copied) {
        // Row `start + i` counts from the bottom in a bottom-up DIB.
        const int y = bottomUp ? surface.height() - 1 - static_cast<int>(start + i) : static_cast<int>(start + i);
        // Output begins at the start of bits whatever start is, because the offset uses i alone.
        auto* out = static_cast<std::uint8_t*>(bits) + static_cast<std::size_t>(i) * stride;
        const std::uint32_t* in = surface.row(y);
        for (int x = 0; x < surface.width(); ++x, out += bytes) {
            // Surface pixels keep blue in bits 16 to 23, while a DIB stores blue first, so the
            // bytes are written from the top down.
            out[0] = static_cast<std::uint8_t>(in[x] >> 16);
            out[1] = static_cast<std::uint8_t>(in[x] >> 8);
            out[2] = static_cast<std::uint8_t>(in[x]);
            if (bytes == 4) out[3] = 0;
        }
    }
    return copied;
}
