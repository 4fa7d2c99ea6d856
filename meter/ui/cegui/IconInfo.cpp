/*
 * Reads an icon's bitmaps to learn its size and depth, and draws it. GetIconInfo hands over copies
 * of the bitmaps, so IconInfo and IconSize each delete them; examine and sizeOf serve both.
 * drawIcon leaves colour icons to the system and blits monochrome ones through their mask.
 */
#include "meter/ui/cegui/IconInfo.h"

#include "meter/core/FatalCheck.h"
#include "meter/ui/cegui/MemoryDc.h"
#include "meter/ui/cegui/SelectedObject.h"
#include "meter/ui/cegui/dcDraw.h"

namespace cegui {

namespace {

BITMAP examine(const ICONINFO& info) {
    HBITMAP bitmap = info.hbmColor ? info.hbmColor : info.hbmMask;
    BITMAP bitmapInfo{};
    checkWin32Result(GetObjectW(bitmap, sizeof(bitmapInfo), &bitmapInfo),
                     "GetObject(bitmap, sizeof(bitmapInfo), &bitmapInfo)", "icon", __LINE__);
    return bitmapInfo;
}

// An icon without a colour bitmap stacks two masks in hbmMask, so a 32 x 64 mask means a 32 x 32
// icon.
SIZE sizeOf(const ICONINFO& info, const BITMAP& bitmap) {
    return {bitmap.bmWidth, info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2};
}

}  // namespace

IconInfo::IconInfo(HICON icon) {
    ICONINFO& result = m_info;
    checkWin32Result(GetIconInfo(icon, &result), "::GetIconInfo(icon, &result)", "icon", __LINE__);
    BITMAP bitmap = examine(m_info);
    SIZE size = sizeOf(m_info, bitmap);
    m_width = size.cx;
    m_height = size.cy;
    m_monochrome = bitmap.bmBitsPixel == 1;
}

IconInfo::~IconInfo() {
    if (m_info.hbmMask) DeleteObject(m_info.hbmMask);
    if (m_info.hbmColor) DeleteObject(m_info.hbmColor);
}

std::pair<HBITMAP, POINT> IconInfo::imageSource() const {
    if (m_info.hbmColor) return {m_info.hbmColor, POINT{0, 0}};
    return {m_info.hbmMask, POINT{0, m_height}};
}

SIZE IconSize(HICON icon) {
    ICONINFO iconInfo{};
    checkWin32Result(GetIconInfo(icon, &iconInfo), "GetIconInfo(icon, &iconInfo)", "icon", __LINE__);
    BITMAP bitmap = examine(iconInfo);
    SIZE size = sizeOf(iconInfo, bitmap);
    if (iconInfo.hbmMask) DeleteObject(iconInfo.hbmMask);
    if (iconInfo.hbmColor) DeleteObject(iconInfo.hbmColor);
    return size;
}

void drawIcon(HDC dc, int x, int y, HICON icon, COLORREF colour) {
    IconInfo info(icon);
    if (!info.monochrome()) {
        // Zero width and height without DI_DEFAULTSIZE draw the icon at its own size.
        DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
        return;
    }
    auto [image, sourceTopLeft] = info.imageSource();
    // The bitmap stays info's: source is declared later, so it deselects the bitmap before info
    // deletes it.
    MemoryDc source(dc, image, true);
    SelectedObject brush(dc, CreateSolidBrush(colour), false);
    maskBlt(dc, RECT{x, y, x + info.width(), y + info.height()}, source, sourceTopLeft, info.mask(), POINT{0, 0},
            0xB8E20000);
}

}  // namespace cegui
