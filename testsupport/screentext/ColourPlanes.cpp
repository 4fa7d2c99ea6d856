/*
 * Turns a picture into rows of bits, one set per colour, built by rowsOf on first request and kept
 * for later ones. Plane::bits then cuts up to 64 neighbouring pixels out of a row at any offset.
 * The picture's pixels are held by reference and must outlive this object, as it must outlive its
 * planes.
 */
#include "testsupport/screentext/ColourPlanes.h"

namespace screentext {

namespace {
constexpr int marginBits = 64;
}

// A width of 1280 takes 22 words with both margins, plus one so that bits may read the word after
// its last.
ColourPlanes::ColourPlanes(const platform::gdi::PngImage& image)
    : m_width(image.width),
      m_height(image.height),
      m_stride((image.width + 2 * marginBits + 63) / 64 + 1),
      m_pixels(image.pixels) {}

ColourPlanes::Plane ColourPlanes::plane(std::uint32_t colour) {
    return Plane(*this, rowsOf(colour));
}

const std::vector<std::uint64_t>& ColourPlanes::rowsOf(std::uint32_t colour) {
    auto found = m_planes.find(colour);
    if (found != m_planes.end())
        return found->second;
    std::vector<std::uint64_t> rows(static_cast<std::size_t>(m_height) * m_stride, 0);
    for (int y = 0; y < m_height; ++y) {
        std::uint64_t* row = rows.data() + static_cast<std::size_t>(y) * m_stride;
        for (int x = 0; x < m_width; ++x) {
            if (this->colour(x, y) == colour) {
                const int bit = x + marginBits;
                row[bit / 64] |= std::uint64_t{1} << (bit % 64);
            }
        }
    }
    // Growth of an unordered_map does not move its elements, so planes handed out earlier stay
    // valid.
    return m_planes.emplace(colour, std::move(rows)).first->second;
}

std::uint64_t ColourPlanes::Plane::bits(int x, int y, int count) const {
    if (y < 0 || y >= m_planes.m_height || x < -marginBits ||
        x + count > m_planes.m_width + marginBits)
        return 0;
    const std::uint64_t* row = m_rows.data() + static_cast<std::size_t>(y) * m_planes.m_stride;
    const int bit = x + marginBits;
    const int word = bit / 64;
    const int shift = bit % 64;
    // For x = -1 the bit is 63: the first pixel comes from word 0, the others from word 1. An
    // unshifted read skips the second word, since a shift by 64 is undefined.
    std::uint64_t value = row[word] >> shift;
    if (shift != 0)
        value |= row[word + 1] << (64 - shift);
    return count == 64 ? value : value & ((std::uint64_t{1} << count) - 1);
}

}  // namespace screentext
