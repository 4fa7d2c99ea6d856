#pragma once
// The surface of a DIB section: GDI draws on the 32-bit pixels as everywhere, and the section's
// own memory (24 or 32 bits, bottom-up or top-down) mirrors them, read before each drawing call and
// written after, so the caller sees GDI's output in its bits at once and GDI sees the caller's.

#include <cstdint>
#include <vector>

#include "platform/gdi/Surface.h"

namespace platform::gdi {

class DibSurface final : public Surface {
public:
    DibSurface(int width, int height, int bitsPerPixel, bool bottomUp);

    void* bits() { return m_bits.data(); }
    int stride() const { return m_stride; }

    void beginAccess() override;
    void endAccess(const RECT& written) override;

private:
    std::uint8_t* rowBits(int y);

    bool m_bottomUp;
    int m_stride;
    std::vector<std::uint8_t> m_bits;
};

}  // namespace platform::gdi
