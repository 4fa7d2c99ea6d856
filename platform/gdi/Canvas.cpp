/*
 * Fills the clipped rows of an area with a pattern, directly for a plain copy.
 */
#include "platform/gdi/Canvas.h"

namespace platform::gdi {

void Canvas::fill(const RECT& area, const Pattern& pattern, RasterOp op) {
    if (op.code() == ropPatternCopy.code()) {
        forEachRow(area, [&](LONG y, LONG x, int n, std::uint32_t* pixels) {
            pattern.fillRow(x, y, n, pixels);
        });
        return;
    }
    forEachRow(area, [&](LONG y, LONG x, int n, std::uint32_t* pixels) {
        m_scratch.resize(static_cast<std::size_t>(n));
        // The operation also takes the old pixels, so the pattern goes to a scratch row and not
        // over them.
        pattern.fillRow(x, y, n, m_scratch.data());
        op.applyRow(m_scratch.data(), nullptr, pixels, n);
    });
}

}  // namespace platform::gdi
