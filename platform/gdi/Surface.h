#pragma once
// Pixel storage of a bitmap or of the screen: 32-bit pixels holding exact COLORREF values
// (0x00BBGGRR), top row first. A monochrome surface holds only black and white.
//
// Drawing brackets every access with beginAccess/endAccess, so that a surface shared between
// threads (the screen) can lock itself and note what changed, and a surface mirrored into caller
// memory (a DIB section) can keep the mirror current.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/PixelMemory.h"

namespace platform::gdi {

class Surface {
public:
    Surface(int width, int height, int bitsPerPixel);
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    virtual ~Surface() = default;

    int width() const { return m_width; }
    int height() const { return m_height; }
    // 1 for monochrome, else the bits per pixel the bitmap reports (24 or 32).
    int bitsPerPixel() const { return m_bitsPerPixel; }
    bool isMonochrome() const { return m_bitsPerPixel == 1; }
    RECT bounds() const { return {0, 0, m_width, m_height}; }

    std::uint32_t* row(int y) { return m_pixels.data() + static_cast<std::size_t>(y) * m_width; }
    const std::uint32_t* row(int y) const {
        return m_pixels.data() + static_cast<std::size_t>(y) * m_width;
    }
    std::uint32_t pixel(int x, int y) const { return row(y)[x]; }

    // Called before a drawing call reads or writes the surface, and after it with the bounding box
    // of what it wrote (empty when nothing).
    virtual void beginAccess() {}
    virtual void endAccess(const RECT& written);

protected:
    void quantise(const RECT& area);

private:
    int m_width;
    int m_height;
    int m_bitsPerPixel;
    std::vector<std::uint32_t, PixelAllocator<std::uint32_t>> m_pixels;
};

// A plain copy (monochrome stays monochrome).
std::shared_ptr<Surface> copySurface(const Surface& source);

// Brackets one drawing call's access to a surface.
class SurfaceAccess {
public:
    explicit SurfaceAccess(Surface& surface) : m_surface(surface) { m_surface.beginAccess(); }
    ~SurfaceAccess() { m_surface.endAccess(m_written); }
    SurfaceAccess(const SurfaceAccess&) = delete;
    SurfaceAccess& operator=(const SurfaceAccess&) = delete;

    void wrote(const RECT& area);

private:
    Surface& m_surface;
    RECT m_written{0, 0, 0, 0};
};

}  // namespace platform::gdi
