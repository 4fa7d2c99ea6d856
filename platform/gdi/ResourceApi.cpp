// Bitmaps and icons from a module's resources.

#include "platform/gdi/BitmapObject.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiHandles.h"
#include "platform/gdi/IconObject.h"
#include "platform/gdi/ResourceImages.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Resources.h"

using namespace platform::gdi;
namespace kernel = platform::kernel;

namespace {

// A name that yields no id and an id that finds no resource end alike: nullopt with the last error
// set, so callers just return null.
std::optional<std::span<const BYTE>> resourceOf(HINSTANCE instance, LPCWSTR name, kernel::ResourceType type) {
    auto id = kernel::resourceIdOf(name);
    auto data = id ? kernel::findResource(instance, type, *id) : std::nullopt;
    if (!data) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return data;
}

// Nearest-pixel scaling that keeps the depth: from 32 to 16 columns, x = 5 reads column 10; from
// 16 to 32 it reads column 2.
std::shared_ptr<Surface> scaled(const Surface& source, int width, int height) {
    auto result = std::make_shared<Surface>(width, height, source.isMonochrome() ? 1 : 32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            result->row(y)[x] = source.pixel(x * source.width() / width, y * source.height() / height);
    return result;
}

}  // namespace

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
    auto data = resourceOf(instance, name, kernel::resourceTypeBitmap);
    if (!data) return nullptr;
    auto surface = decodeBitmapResource(*data);
    if (!surface) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return makeHandle<HBITMAP>(std::make_shared<BitmapObject>(std::move(surface)));
}

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int width, int height, UINT) {
    // Bitmaps leave here before the size is looked at, so width and height act on icons alone.
    if (type == IMAGE_BITMAP) return LoadBitmapW(instance, name);
    if (type != IMAGE_ICON || width < 0 || height < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto data = resourceOf(instance, name, kernel::resourceTypeIcon);
    if (!data) return nullptr;
    auto icon = decodeIconResource(*data);
    if (!icon) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    const int ownWidth = icon->mask->width();
    // A mask-only icon holds two pictures in its mask, so a 32 x 64 mask means a 32 x 32 icon.
    const int ownHeight = icon->colour ? icon->colour->height() : icon->mask->height() / 2;
    const int w = width ? width : ownWidth;
    const int h = height ? height : ownHeight;
    if (w != ownWidth || h != ownHeight) {
        // Doubling the target height scales both halves alike: rows below h still read from the
        // AND half, the rest from the XOR half.
        icon->mask = scaled(*icon->mask, w, icon->colour ? h : 2 * h);
        if (icon->colour) icon->colour = scaled(*icon->colour, w, h);
    }
    // The centre of the final size, not of the stored one, becomes the point handed to the icon.
    return makeHandle<HICON>(std::make_shared<IconObject>(icon->mask, icon->colour, true, POINT{w / 2, h / 2}));
}
