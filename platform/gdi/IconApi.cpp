// Icons: an AND mask and an XOR image.

#include "platform/gdi/BitmapObject.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiHandles.h"
#include "platform/gdi/IconObject.h"
#include "platform/gdi/Transfer.h"
#include "platform/kernel/LastError.h"

using namespace platform::gdi;

// Passes both bitmaps' surfaces through copySurface instead of sharing their pointers. A null info
// leaves mask null, so the test below fails before it reads info->hbmColor.
HICON CreateIconIndirect(PICONINFO info) {
    auto mask = info ? lookupObjectAs<BitmapObject>(info->hbmMask) : nullptr;
    auto colour = info && info->hbmColor ? lookupObjectAs<BitmapObject>(info->hbmColor) : nullptr;
    // A colour handle that is given but doesn't resolve is an error. Otherwise the icon would
    // silently become mask-only and its height would be halved.
    if (!mask || (info->hbmColor && !colour)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return makeHandle<HICON>(std::make_shared<IconObject>(
        copySurface(*mask->surface()), colour ? copySurface(*colour->surface()) : nullptr, info->fIcon != FALSE,
        POINT{static_cast<LONG>(info->xHotspot), static_cast<LONG>(info->yHotspot)}));
}

// The lookup by type comes first, so a handle of another kind is refused instead of released.
BOOL DestroyIcon(HICON icon) {
    if (!lookupObjectAs<IconObject>(icon)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return releaseObject(icon) ? TRUE : FALSE;
}

BOOL GetIconInfo(HICON icon, PICONINFO info) {
    auto object = lookupObjectAs<IconObject>(icon);
    if (!object || !info) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    info->fIcon = object->isIcon() ? TRUE : FALSE;
    info->xHotspot = static_cast<DWORD>(object->hotspot().x);
    info->yHotspot = static_cast<DWORD>(object->hotspot().y);
    // Every successful call makes new bitmap handles, which the caller has to release with
    // DeleteObject.
    info->hbmMask = makeHandle<HBITMAP>(std::make_shared<BitmapObject>(copySurface(*object->mask())));
    info->hbmColor = object->colour()
                         ? makeHandle<HBITMAP>(std::make_shared<BitmapObject>(copySurface(*object->colour())))
                         : nullptr;
    return TRUE;
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH, UINT flags) {
    auto context = dcOf(dc);
    auto object = lookupObjectAs<IconObject>(icon);
    if (!context || !object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Nothing is scaled: a 32 by 32 icon accepts 0 or 32 for either size and refuses 16.
    if ((width != 0 && width != object->width()) || (height != 0 && height != object->height())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int w = object->width();
    const int h = object->height();
    RECT dest = context->toDevice(RECT{x, y, x + w, y + h});
    // The AND pass has to run before the XOR pass. A mask pixel of 0 clears the destination so
    // that XOR can place the image there; 0x00FFFFFF keeps the colour, which XOR with 0 leaves
    // alone.
    if (flags & DI_MASK) {
        transfer(*context, dest, *object->mask(), POINT{0, 0},
                 [](LONG, LONG, int n, std::uint32_t* pixels, const std::uint32_t* mask, LONG, LONG) {
                     for (int i = 0; i < n; ++i) pixels[i] &= mask[i];
                 });
    }
    if (flags & DI_IMAGE) {
        const bool colour = object->colour() != nullptr;
        Surface& image = colour ? *object->colour() : *object->mask();
        // A mask-only icon has its XOR half below the AND half: with a 32 by 64 mask, h is 32 and
        // reading starts at row 32.
        transfer(*context, dest, image, POINT{0, colour ? 0 : h},
                 [](LONG, LONG, int n, std::uint32_t* pixels, const std::uint32_t* xorImage, LONG, LONG) {
                     for (int i = 0; i < n; ++i) pixels[i] ^= xorImage[i];
                 });
    }
    return TRUE;
}
