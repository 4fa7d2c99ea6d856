/*
 * Converts between the DIB's own byte rows and the 32-bit rows GDI draws on. beginAccess() loads
 * the whole section, while endAccess() stores just the written rectangle. Both find a row's bytes
 * through rowBits(), so bottom-up order is handled in one place.
 */
#include "platform/gdi/DibSurface.h"

#include "platform/gdi/Rects.h"

namespace platform::gdi {

// Rows are padded to 4 bytes: 5 pixels at 24 bits give (120 + 31) / 32 * 4 = 16 bytes for 15 of
// data.
DibSurface::DibSurface(int width, int height, int bitsPerPixel, bool bottomUp)
    : Surface(width, height, bitsPerPixel), m_bottomUp(bottomUp),
      m_stride(((width * bitsPerPixel + 31) / 32) * 4),
      m_bits(static_cast<std::size_t>(m_stride) * height, 0) {}

std::uint8_t* DibSurface::rowBits(int y) {
    return m_bits.data() + static_cast<std::size_t>(m_bottomUp ? height() - 1 - y : y) * m_stride;
}

void DibSurface::beginAccess() {
    const int bytes = bitsPerPixel() / 8;
    for (int y = 0; y < height(); ++y) {
        const std::uint8_t* in = rowBits(y);
        std::uint32_t* out = row(y);
        for (int x = 0; x < width(); ++x, in += bytes) {
            // Blue, green, red in memory; COLORREF is 0x00BBGGRR.
            out[x] = static_cast<std::uint32_t>(in[2]) | (static_cast<std::uint32_t>(in[1]) << 8) |
                     (static_cast<std::uint32_t>(in[0]) << 16);
        }
    }
}

void DibSurface::endAccess(const RECT& written) {
    RECT r = intersection(written, bounds());
    const int bytes = bitsPerPixel() / 8;
    for (LONG y = r.top; y < r.bottom; ++y) {
        const std::uint32_t* in = row(y);
        std::uint8_t* out = rowBits(y) + r.left * bytes;
        for (LONG x = r.left; x < r.right; ++x, out += bytes) {
            out[0] = static_cast<std::uint8_t>(in[x] >> 16);
            out[1] = static_cast<std::uint8_t>(in[x] >> 8);
            out[2] = static_cast<std::uint8_t>(in[x]);
            // COLORREF has no fourth component to store, so written pixels get zero there.
            if (bytes == 4) out[3] = 0;
        }
    }
}

}  // namespace platform::gdi
