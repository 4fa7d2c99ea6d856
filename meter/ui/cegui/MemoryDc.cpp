/*
 * Creates a memory DC and keeps a bitmap selected in it; the other constructors build on the
 * first.
 */
#include "meter/ui/cegui/MemoryDc.h"

#include "meter/ui/cegui/Bitmap.h"

namespace cegui {

MemoryDc::MemoryDc(HDC dc) : m_dc(CreateCompatibleDC(dc)), m_selection(m_dc) {}

MemoryDc::MemoryDc(HDC dc, int width, int height) : MemoryDc(dc) { resize(dc, width, height); }

MemoryDc::MemoryDc(HDC dc, HBITMAP bitmap, bool notOwned) : MemoryDc(dc) {
    m_bitmap = bitmap;
    m_selection.select(bitmap, notOwned);
}

MemoryDc::MemoryDc(HDC dc, HBITMAP& bitmap) : MemoryDc(dc, bitmap, true) {}

MemoryDc::MemoryDc(HDC dc, const Bitmap& bitmap) : MemoryDc(dc, bitmap.handle(), true) {}

MemoryDc::~MemoryDc() {
    // Must come before DeleteDC, as the selection still needs the DC to put the old bitmap back;
    // its own destructor then finds nothing to do.
    m_selection.release();
    DeleteDC(m_dc);
}

void MemoryDc::resize(HDC dc, int width, int height) {
    const SIZE size = bitmapSize(width, height);
    if (size.cx == m_resizedTo.cx && size.cy == m_resizedTo.cy) {
        return;
    }
    // Made from dc, not m_dc: a new memory DC holds a monochrome bitmap, and so would yield
    // monochrome ones.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, size.cx, size.cy);
    m_selection.select(bitmap, false);
    m_bitmap = bitmap;
    m_resizedTo = size;
}

}  // namespace cegui
