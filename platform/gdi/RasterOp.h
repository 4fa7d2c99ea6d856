#pragma once
// The one engine behind every raster operation: a ternary code is the truth table of a boolean
// function of pattern, source and destination, applied to each bit (so to each colour channel) of
// the pixels. Bit (P << 2 | S << 1 | D) of the code is the result for those input bits.

#include <cstdint>

#include "platform/kernel/WinTypes.h"

namespace platform::gdi {

class RasterOp {
public:
    constexpr explicit RasterOp(std::uint8_t code) : m_code(code) {}
    // The index byte of a raster-operation DWORD (SRCCOPY 0x00CC0020 is code 0xCC).
    static constexpr RasterOp fromRop3(DWORD rop) { return RasterOp(static_cast<std::uint8_t>(rop >> 16)); }

    std::uint8_t code() const { return m_code; }
    // Whether the result depends on that operand.
    bool usesPattern() const { return ((m_code >> 4) & 0x0F) != (m_code & 0x0F); }
    bool usesSource() const { return ((m_code >> 2) & 0x33) != (m_code & 0x33); }
    bool usesDestination() const { return ((m_code >> 1) & 0x55) != (m_code & 0x55); }

    std::uint32_t apply(std::uint32_t p, std::uint32_t s, std::uint32_t d) const {
        std::uint32_t r = 0;
        for (int i = 0; i < 8; ++i) {
            if ((m_code >> i) & 1) {
                r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
            }
        }
        return r & 0x00FFFFFF;
    }

    // d[i] = op(p[i], s[i], d[i]) for n pixels; a null operand the op does not use is allowed.
    void applyRow(const std::uint32_t* p, const std::uint32_t* s, std::uint32_t* d, int n) const;

private:
    std::uint8_t m_code;
};

constexpr RasterOp ropSourceCopy{0xCC};
constexpr RasterOp ropPatternCopy{0xF0};
constexpr RasterOp ropInvert{0x55};

}  // namespace platform::gdi
