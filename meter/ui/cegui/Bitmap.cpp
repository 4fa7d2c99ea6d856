/*
 * Loads a bitmap resource and deletes it at the end, checking both calls; BitmapSize reads the
 * dimensions from a handle's BITMAP record without touching the pixels.
 */
#include "meter/ui/cegui/Bitmap.h"

#include "meter/core/FatalCheck.h"
#include "meter/core/Instance.h"
#include "platform/kernel/Resources.h"

namespace cegui {

// The cast keeps the low 16 bits of the number, so 65537 would load resource 1.
Bitmap::Bitmap(unsigned resourceId)
    : m_bitmap(checkWin32Result(LoadBitmapW(instance(), MAKEINTRESOURCE(static_cast<WORD>(resourceId))),
                                "LoadBitmap(instance(), MAKEINTRESOURCE(resourceId))", "bitmap", __LINE__)) {}

Bitmap::~Bitmap() { checkWin32Result(DeleteObject(m_bitmap), "DeleteObject(m_bitmap)", "bitmap", __LINE__); }

SIZE BitmapSize(HBITMAP bitmap) {
    BITMAP bitmapInfo{};
    checkWin32Result(GetObjectW(bitmap, sizeof(bitmapInfo), &bitmapInfo),
                     "GetObject(bitmap, sizeof(bitmapInfo), &bitmapInfo)", "bitmap", __LINE__);
    return {bitmapInfo.bmWidth, bitmapInfo.bmHeight};
}

}  // namespace cegui
