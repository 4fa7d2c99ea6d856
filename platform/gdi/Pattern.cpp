#include "platform/gdi/Pattern.h"

#include <algorithm>
#include <cstring>

namespace platform::gdi {

namespace {
int wrap(LONG value, int size) {
    int m = static_cast<int>(value % size);
    return m < 0 ? m + size : m;
}

// A row of one colour: a few pixels one by one, then copies of what is already written, doubling
// each time. The copies run at the speed of memcpy; a plain loop of 32-bit stores is several times
// slower over a screen's width.
void fillSolid(std::uint32_t* out, int n, std::uint32_t colour) {
    constexpr int seed = 16;
    int done = std::min(n, seed);
    std::fill(out, out + done, colour);
    while (done < n) {
        const int chunk = std::min(done, n - done);
        std::memcpy(out + done, out, static_cast<std::size_t>(chunk) * sizeof *out);
        done += chunk;
    }
}

}  // namespace

Pattern Pattern::solid(COLORREF colour) {
    Pattern p;
    p.m_colour = colour & 0x00FFFFFF;
    return p;
}

Pattern::Pattern(std::vector<std::uint32_t> tile, int width, int height, POINT origin)
    : m_tile(std::move(tile)), m_width(width), m_height(height), m_origin(origin) {}

void Pattern::fillRow(LONG x, LONG y, int n, std::uint32_t* out) const {
    if (isSolid()) {
        fillSolid(out, n, m_colour);
        return;
    }
    const std::uint32_t* tileRow =
        m_tile.data() + static_cast<std::size_t>(wrap(y - m_origin.y, m_height)) * m_width;
    int column = wrap(x - m_origin.x, m_width);
    for (int i = 0; i < n; ++i) {
        out[i] = tileRow[column];
        if (++column == m_width) column = 0;
    }
}

}  // namespace platform::gdi
