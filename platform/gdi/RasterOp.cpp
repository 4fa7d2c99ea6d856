#include "platform/gdi/RasterOp.h"

#include <algorithm>
#include <cstring>

namespace platform::gdi {

namespace {

// d[i] = op(p[i], s[i], d[i]) by a formula of the code, for the codes that take their short way;
// an operand the formula does not use may be null.
template <class Op>
void combine(const std::uint32_t* p, const std::uint32_t* s, std::uint32_t* d, int n, Op op) {
    constexpr std::uint32_t unused = 0;
    for (int i = 0; i < n; ++i) {
        d[i] = op(p ? p[i] : unused, s ? s[i] : unused, d[i]) & 0x00FFFFFFu;
    }
}

}  // namespace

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
    case 0xB8:  // PSDPxax, ink through a picture: source set keeps the destination, else the brush
        return combine(p, s, d, n, [](auto p, auto s, auto d) { return (s & d) | (~s & p); });
    case 0xE2:  // DSPDxax: source set takes the brush, else keeps the destination
        return combine(p, s, d, n, [](auto p, auto s, auto d) { return (s & p) | (~s & d); });
    case 0xA0:  // DPa
        return combine(p, s, d, n, [](auto p, auto, auto d) { return p & d; });
    case 0x88:  // SRCAND
        return combine(p, s, d, n, [](auto, auto s, auto d) { return s & d; });
    case 0xEE:  // SRCPAINT
        return combine(p, s, d, n, [](auto, auto s, auto d) { return s | d; });
    case 0x66:  // SRCINVERT
        return combine(p, s, d, n, [](auto, auto s, auto d) { return s ^ d; });
    case 0x55:  // DSTINVERT
        return combine(p, s, d, n, [](auto, auto, auto d) { return ~d; });
    case 0x5A:  // PATINVERT
        return combine(p, s, d, n, [](auto p, auto, auto d) { return p ^ d; });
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
