#pragma once
// A memory device context compatible with a given one, with a bitmap selected into it.

#include <boost/noncopyable.hpp>

#include "meter/ui/cegui/SelectedObject.h"
#include "platform/gdi/Gdi.h"

namespace cegui {

class Bitmap;

class MemoryDc : boost::noncopyable {
public:
    // No bitmap until `resize`.
    explicit MemoryDc(HDC dc);
    MemoryDc(HDC dc, int width, int height);
    // The selection owns the bitmap (deletes it at the end) unless `notOwned`.
    MemoryDc(HDC dc, HBITMAP bitmap, bool notOwned);
    // A bitmap that stays the caller's.
    MemoryDc(HDC dc, HBITMAP& bitmap);
    MemoryDc(HDC dc, const Bitmap& bitmap);
    ~MemoryDc();

    // A bitmap compatible with `dc`, one column wider when the width is odd: the one made by the
    // last resize while that is the size (with what it holds: callers paint it before they show
    // it), else a new one, and the bitmap this object owned before is deleted.
    void resize(HDC dc, int width, int height);
    // The size of a bitmap that resize makes for that many pixels.
    static SIZE bitmapSize(int width, int height) { return SIZE{width + (width & 1), height}; }

    HDC dc() const { return m_dc; }
    operator HDC() const { return m_dc; }
    HBITMAP bitmap() const { return m_bitmap; }

private:
    HDC m_dc;
    HBITMAP m_bitmap = nullptr;
    // Of the bitmap the last resize made, while it is the one selected.
    SIZE m_resizedTo{-1, -1};
    SelectedObject m_selection;
};

}  // namespace cegui
