#include "testsupport/screentext/GlyphFinder.h"

#include <algorithm>
#include <bit>
#include <map>
#include <tuple>
#include <utility>

namespace screentext {

namespace {

// The set pixels down column x from row 0 (none when row 0 is blank there).
int shapeRun(const GlyphShape& shape, int x) {
    int run = 0;
    while (run < shape.rows && shape.isSet(x, run))
        ++run;
    return run;
}

GlyphFinder::KeyLayout layoutOf(const GlyphShape& shape) {
    GlyphFinder::KeyLayout layout;
    const int lastInside = shape.width - 2;
    layout.topCount = std::clamp(shape.width - 1 - shape.firstSet, 1, 64);
    layout.secondOffset = shape.firstSet == 0 ? 1 : 0;
    layout.secondCount = std::clamp(lastInside + 1 - shape.firstSet - layout.secondOffset, 0, 64);
    // A column inside the shape has every pixel as drawn, and so has an edge column whose set
    // pixels from the top reach the blank row below.
    const int column = std::clamp(shape.firstSet, 1, std::max(1, lastInside));
    if (column <= lastInside) {
        layout.withRun = true;
        layout.runOffset = column - shape.firstSet;
    } else if (shapeRun(shape, shape.firstSet) == shape.rows) {
        layout.withRun = true;
    }
    return layout;
}

std::uint64_t keyOf(std::uint64_t topRow, std::uint64_t secondRow, int run) {
    return topRow ^ (secondRow * 0x9E3779B97F4A7C15u) ^
           (static_cast<std::uint64_t>(run + 1) * 0xC2B2AE3D27D4EB4Fu);
}

std::uint64_t rowBits(const GlyphShape& shape, int y, int from, int count) {
    std::uint64_t bits = 0;
    for (int x = 0; x < count && y < shape.rows; ++x) {
        if (shape.isSet(from + x, y))
            bits |= std::uint64_t{1} << x;
    }
    return bits;
}

std::uint64_t shapeKey(const GlyphShape& shape, const GlyphFinder::KeyLayout& layout) {
    const int run = layout.withRun ? shapeRun(shape, shape.firstSet + layout.runOffset) : -1;
    return keyOf(rowBits(shape, 0, shape.firstSet, layout.topCount),
                 rowBits(shape, 1, shape.firstSet + layout.secondOffset, layout.secondCount), run);
}

std::uint64_t lowBits(std::uint64_t bits, int count) {
    return count >= 64 ? bits : bits & ((std::uint64_t{1} << count) - 1);
}

// The pixels of `colour` down column x from row y on (none when (x, y) has another colour).
int pictureRun(const ColourPlanes& planes, std::uint32_t colour, int x, int y) {
    int run = 0;
    while (planes.inside(x, y + run) && planes.colour(x, y + run) == colour)
        ++run;
    return run;
}

// An edge a descender may touch, not a part of the glyph: a line of the glyph's colour right
// under it, from before its first column to past its last, that is either a rule one pixel thick
// (the line over the soft keys) or the edge of a field (the white under a red bar whose text
// reaches its bottom). A glyph on a field's edge stands in its bar: beside its last row lies the
// bar's colour, not the field's (a stem reaching into the field is no glyph on its edge). A glyph
// of fewer rows or columns could match on any bar of its width, so only one of some size takes a
// field's edge.
bool edgeUnder(const GlyphShape& shape, const ColourPlanes::Plane& plane, int x, int y) {
    constexpr int fieldGlyphRows = 5;
    constexpr int fieldGlyphWidth = 3;
    const int edge = y + shape.rows;
    bool rule = true;
    for (int from = x - 1; from <= x + shape.width; from += 64) {
        const int count = std::min(64, x + shape.width + 1 - from);
        if (lowBits(~plane.bits(from, edge, count), count) != 0) return false;
        if (lowBits(plane.bits(from, edge + 1, count), count) != 0) rule = false;
    }
    if (rule) return true;
    const bool inBar = plane.bits(x - 1, edge - 1, 1) == 0 && plane.bits(x + shape.width, edge - 1, 1) == 0;
    return inBar && shape.rows >= fieldGlyphRows && shape.width >= fieldGlyphWidth;
}

// Whether the shape lies in a solid area of its colour: rows it fills from side to side run on
// through the pixels on both sides of it, row after row (the stem of a large "i" inside a highlight
// bar, its dot the foot of a digit on the row above). A glyph may touch a neighbour on either side,
// but no text carries its strokes through both sides for more than a couple of rows; where the
// shape's edge columns are all it has (a stroke two pixels wide), nothing else tells it from a
// piece of the area.
bool inSolidArea(const GlyphShape& shape, const ColourPlanes::Plane& plane, int x, int y) {
    constexpr int mostRowsThrough = 2;
    int through = 0;
    for (int row = 0; row < shape.rows && through <= mostRowsThrough; ++row) {
        bool full =
            plane.bits(x - 1, y + row, 1) != 0 && plane.bits(x + shape.width, y + row, 1) != 0;
        for (int column = 0; column < shape.width && full; ++column)
            full = shape.isSet(column, row);
        through += full;
    }
    return through > mostRowsThrough;
}

bool matches(const GlyphShape& shape, const ColourPlanes::Plane& plane, int x, int y) {
    const std::uint64_t* framed = shape.framed.data();
    const std::uint64_t* care = shape.care.data();
    const int lastRow = edgeUnder(shape, plane, x, y) ? shape.rows - 1 : shape.rows;
    for (int row = -1; row <= lastRow; ++row) {
        for (int word = 0; word < shape.wordsPerRow; ++word, ++framed, ++care) {
            const int from = word * 64;
            if ((plane.bits(x + from, y + row, std::min(64, shape.width - from)) & *care) !=
                *framed)
                return false;
        }
    }
    return !inSolidArea(shape, plane, x, y);
}

}  // namespace

bool GlyphFinder::KeyLayout::operator<(const KeyLayout& other) const {
    return std::tie(topCount, secondOffset, secondCount, withRun, runOffset) <
           std::tie(other.topCount, other.secondOffset, other.secondCount, other.withRun,
                    other.runOffset);
}

GlyphFinder::GlyphFinder(const GlyphTemplates& templates) : m_templates(templates) {
    // A group by its key layout and by how its shapes' top rows begin: with a run of set pixels
    // that ends within the key, or set all through the key.
    std::map<std::pair<KeyLayout, int>, std::size_t> groupOf;
    m_byRun.endingAfter.resize(65);
    m_byRun.allSet.resize(65);
    const auto& shapes = templates.shapes();
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const KeyLayout layout = layoutOf(shapes[i]);
        int run = 0;
        while (run < layout.topCount && shapes[i].isSet(shapes[i].firstSet + run, 0))
            ++run;
        const int ending = run < layout.topCount ? run : -1;
        auto known = groupOf.find({layout, ending});
        if (known == groupOf.end()) {
            known = groupOf.emplace(std::make_pair(layout, ending), m_groups.size()).first;
            auto& list = ending >= 0 ? m_byRun.endingAfter[static_cast<std::size_t>(ending)]
                                     : m_byRun.allSet[static_cast<std::size_t>(layout.topCount)];
            list.push_back(static_cast<int>(m_groups.size()));
            m_groups.push_back(Group{layout, {}});
        }
        m_groups[known->second].shapes[shapeKey(shapes[i], layout)].push_back(static_cast<int>(i));
    }
}

std::vector<PlacedGlyph> GlyphFinder::find(ColourPlanes& planes) const {
    std::vector<PlacedGlyph> found;
    for (int y = 0; y < planes.height(); ++y) {
        for (int x = 0; x < planes.width(); ++x) {
            // The first set pixel of a shape's top row has a blank row, never its colour, above it.
            if (y > 0 && planes.colour(x, y - 1) == planes.colour(x, y))
                continue;
            findAt(planes, x, y, found);
        }
    }
    return keepLargest(std::move(found), planes);
}

void GlyphFinder::findAt(ColourPlanes& planes, int x, int y,
                         std::vector<PlacedGlyph>& found) const {
    const std::uint32_t colour = planes.colour(x, y);
    const ColourPlanes::Plane plane = planes.plane(colour);
    const std::uint64_t top = plane.bits(x, y, 64);
    const std::uint64_t second[2] = {plane.bits(x, y + 1, 64), plane.bits(x + 1, y + 1, 64)};
    const int runs[3] = {pictureRun(planes, colour, x - 1, y), pictureRun(planes, colour, x, y),
                         pictureRun(planes, colour, x + 1, y)};
    const auto& shapes = m_templates.shapes();
    auto lookIn = [&](int groupIndex) {
        const Group& group = m_groups[static_cast<std::size_t>(groupIndex)];
        const KeyLayout& layout = group.layout;
        const int run = layout.withRun ? runs[layout.runOffset + 1] : -1;
        const auto candidates =
            group.shapes.find(keyOf(lowBits(top, layout.topCount),
                                    lowBits(second[layout.secondOffset], layout.secondCount), run));
        if (candidates == group.shapes.end())
            return;
        for (int index : candidates->second) {
            const GlyphShape& shape = shapes[static_cast<std::size_t>(index)];
            const int left = x - shape.firstSet;
            if (left >= 0 && left + shape.width <= planes.width() &&
                y + shape.rows <= planes.height() && matches(shape, plane, left, y)) {
                found.push_back(PlacedGlyph{index, left, y, colour});
            }
        }
    };
    const int topRun = std::countr_one(top);
    if (topRun < 64) {
        for (int group : m_byRun.endingAfter[static_cast<std::size_t>(topRun)])
            lookIn(group);
    }
    for (int count = 1; count <= topRun; ++count) {
        for (int group : m_byRun.allSet[static_cast<std::size_t>(count)])
            lookIn(group);
    }
}

std::vector<PlacedGlyph> GlyphFinder::keepLargest(std::vector<PlacedGlyph> found,
                                                  const ColourPlanes& planes) const {
    const auto& shapes = m_templates.shapes();
    std::stable_sort(found.begin(), found.end(), [&](const PlacedGlyph& a, const PlacedGlyph& b) {
        return shapes[static_cast<std::size_t>(a.shape)].setPixels >
               shapes[static_cast<std::size_t>(b.shape)].setPixels;
    });
    std::vector<char> claimed(static_cast<std::size_t>(planes.width()) * planes.height(), 0);
    auto eachSetPixel = [&](const PlacedGlyph& glyph, auto&& visit) {
        const GlyphShape& shape = shapes[static_cast<std::size_t>(glyph.shape)];
        for (int y = 0; y < shape.rows; ++y) {
            for (int x = 0; x < shape.width; ++x) {
                if (shape.isSet(x, y) &&
                    !visit(static_cast<std::size_t>(glyph.y + y) * planes.width() + glyph.x + x))
                    return false;
            }
        }
        return true;
    };
    std::vector<PlacedGlyph> kept;
    for (const PlacedGlyph& glyph : found) {
        if (!eachSetPixel(glyph, [&](std::size_t at) { return !claimed[at]; }))
            continue;
        eachSetPixel(glyph, [&](std::size_t at) { return claimed[at] = 1; });
        kept.push_back(glyph);
    }
    return kept;
}

}  // namespace screentext
