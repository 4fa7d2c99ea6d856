#pragma once
// What an icon is made of: the system's icon record (whose two bitmaps this object owns and deletes),
// the icon's size and whether it is monochrome. Beside it the operations built on it: the size of an
// icon and drawing an icon, a monochrome one tinted in a colour.

#include <utility>

#include <boost/noncopyable.hpp>

#include "platform/gdi/Gdi.h"

namespace cegui {

class IconInfo : boost::noncopyable {
public:
    explicit IconInfo(HICON icon);
    ~IconInfo();

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool monochrome() const { return m_monochrome; }
    HBITMAP mask() const { return m_info.hbmMask; }
    // The colour bitmap at (0, 0), or the lower half of a mask-only icon's mask.
    std::pair<HBITMAP, POINT> imageSource() const;

private:
    ICONINFO m_info{};
    int m_width = 0;
    int m_height = 0;
    bool m_monochrome = false;
};

SIZE IconSize(HICON icon);

// A colour icon is drawn as it is; a monochrome one shows `colour` where it is black and leaves what
// is underneath where it is white or transparent.
void drawIcon(HDC dc, int x, int y, HICON icon, COLORREF colour);

}  // namespace cegui
