#pragma once
// A bitmap of the program's resources (unit "bitmap" in fatal checks).

#include <boost/noncopyable.hpp>

#include "platform/gdi/Gdi.h"

namespace cegui {

class Bitmap : boost::noncopyable {
public:
    explicit Bitmap(unsigned resourceId);
    ~Bitmap();

    HBITMAP handle() const { return m_bitmap; }
    operator HBITMAP() const { return m_bitmap; }

private:
    HBITMAP m_bitmap;
};

// Width and height of a bitmap.
SIZE BitmapSize(HBITMAP bitmap);

}  // namespace cegui
