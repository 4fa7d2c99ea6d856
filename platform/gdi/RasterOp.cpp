#include "platform/gdi/RasterOp.h"

#include <algorithm>
#include <cstring>

namespace platform::gdi {

void RasterOp::applyRow(const std::uint32_t* p, const std::uint32_t* s, std::uint32_t* d,
                        int n) const {
    // The common codes take their short way; every other code goes through the truth table.
    switch (m_code) {
    case 0xCC:
        std::memmove(d, s, static_cast<std::size_t>(n) * sizeof *d);
        return;
    case 0xF0:
        std::memcpy(d, p, static_cast<std::size_t>(n) * sizeof *d);
        return;
    case 0xAA:
        return;
    case 0x00:
        std::fill(d, d + n, 0u);
        return;
    case 0xFF:
        std::fill(d, d + n, 0x00FFFFFFu);
        return;
    default:
        break;
    }
    static const std::uint32_t zero = 0;
    const bool usesP = usesPattern();
    const bool usesS = usesSource();
    for (int i = 0; i < n; ++i) {
        d[i] = apply(usesP ? p[i] : zero, usesS ? s[i] : zero, d[i]);
    }
}

}  // namespace platform::gdi
