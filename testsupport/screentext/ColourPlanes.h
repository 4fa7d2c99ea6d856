#pragma once
// A screen picture seen as one bit plane per colour, so that a glyph's row can be compared with a
// row of the picture in one step. Planes are made the first time a colour is asked for. Used by
// the screen reader of the chaos runs, on one thread.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/gdi/PngFile.h"

namespace screentext {

class ColourPlanes {
public:
    explicit ColourPlanes(const platform::gdi::PngImage& image);

    int width() const { return m_width; }
    int height() const { return m_height; }
    std::uint32_t colour(int x, int y) const {
        return m_pixels[static_cast<std::size_t>(y) * m_width + x];
    }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }

    // The pixels of one colour.
    class Plane {
    public:
        // `count` (1 to 64) pixels of row y from x on: bit i is set when pixel x + i has the
        // colour. Pixels outside the picture (up to 64 beyond each edge) never have it.
        std::uint64_t bits(int x, int y, int count) const;

    private:
        friend class ColourPlanes;
        Plane(const ColourPlanes& planes, const std::vector<std::uint64_t>& rows)
            : m_planes(planes), m_rows(rows) {}
        const ColourPlanes& m_planes;
        const std::vector<std::uint64_t>& m_rows;
    };

    Plane plane(std::uint32_t colour);

private:
    const std::vector<std::uint64_t>& rowsOf(std::uint32_t colour);

    int m_width;
    int m_height;
    int m_stride;  // words per row: a blank word on each side of the picture's own
    const std::vector<std::uint32_t>& m_pixels;
    std::unordered_map<std::uint32_t, std::vector<std::uint64_t>> m_planes;
};

}  // namespace screentext
