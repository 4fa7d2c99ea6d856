#pragma once
// Base of every object behind a GDI handle (HBITMAP, HBRUSH, HPEN, HFONT, HRGN, HICON, HDC).

namespace platform::gdi {

class GdiObject {
public:
    enum class Kind { bitmap, brush, pen, font, region, icon, dc };

    GdiObject() = default;
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    virtual ~GdiObject() = default;

    virtual Kind kind() const = 0;
};

}  // namespace platform::gdi
