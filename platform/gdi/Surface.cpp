/*
 * Allocates zeroed pixel rows and, when a drawing access to a monochrome surface ends, forces the
 * written box back to pure black and white.
 */
#include "platform/gdi/Surface.h"

#include <algorithm>

#include "platform/gdi/Rects.h"

namespace platform::gdi {

Surface::Surface(int width, int height, int bitsPerPixel)
    : m_width(width), m_height(height), m_bitsPerPixel(bitsPerPixel),
      m_pixels(static_cast<std::size_t>(width) * height, 0) {}

void Surface::endAccess(const RECT& written) {
    if (isMonochrome() && !isEmpty(written)) {
        quantise(written);
    }
}

void Surface::quantise(const RECT& area) {
    RECT r = intersection(area, bounds());
    for (LONG y = r.top; y < r.bottom; ++y) {
        std::uint32_t* p = row(y);
        for (LONG x = r.left; x < r.right; ++x) {
            std::uint32_t c = p[x];
            // The three channels sum to at most 765, so 383 is just over half: grey 128 (384)
            // turns white, while grey 127 (381) and pure red (255) turn black.
            unsigned sum = (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF);
            p[x] = sum >= 383 ? 0x00FFFFFFu : 0u;
        }
    }
}

std::shared_ptr<Surface> copySurface(const Surface& source) {
    // A 24-bit source gives a copy that reports 32.
    auto copy = std::make_shared<Surface>(source.width(), source.height(), source.isMonochrome() ? 1 : 32);
    for (int y = 0; y < source.height(); ++y) {
        std::copy(source.row(y), source.row(y) + source.width(), copy->row(y));
    }
    return copy;
}

void SurfaceAccess::wrote(const RECT& area) { m_written = unionOf(m_written, area); }

}  // namespace platform::gdi
