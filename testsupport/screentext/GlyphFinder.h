#pragma once
// Finds the glyphs drawn on a screen picture: a shape of GlyphTemplates drawn whole in one colour,
// with no pixel of that colour in the rows just above and below it. Where found shapes share
// pixels, the one with more set pixels is kept: a ":" rather than its two ".", an "E" rather than
// the "-" of its middle bar.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "testsupport/screentext/ColourPlanes.h"
#include "testsupport/screentext/GlyphTemplates.h"

namespace screentext {

struct PlacedGlyph {
    int shape = 0;  // index into GlyphTemplates::shapes()
    int x = 0;      // the shape's top-left pixel
    int y = 0;
    std::uint32_t colour = 0;
};

class GlyphFinder {
public:
    // What a shape's look-up key holds, from the first set pixel of its top row (the anchor): the
    // top row's next `topCount` columns, the second row's `secondCount` columns from
    // `secondOffset` on, and, where the shape has a column inside it (`withRun`), the set pixels
    // down that column, `runOffset` columns from the anchor. Columns at the shape's edges are
    // left out where a neighbouring glyph may cover their blank pixels.
    struct KeyLayout {
        int topCount = 1;
        int secondOffset = 0;
        int secondCount = 0;
        bool withRun = false;
        int runOffset = 0;

        bool operator<(const KeyLayout& other) const;
    };

    explicit GlyphFinder(const GlyphTemplates& templates);

    std::vector<PlacedGlyph> find(ColourPlanes& planes) const;

private:
    // The shapes with one key layout, by key: one look-up finds them all at an anchor.
    struct Group {
        KeyLayout layout;
        std::unordered_map<std::uint64_t, std::vector<int>> shapes;
    };
    // The groups by the set pixels that begin their shapes' top rows: an anchor whose row begins
    // with n pixels of its colour looks only in the groups whose top rows begin with n set pixels
    // and a blank one, and in those whose keys' top rows are all set and n or fewer long.
    struct GroupsByRun {
        std::vector<std::vector<int>> endingAfter;  // by the run, 0 to 64
        std::vector<std::vector<int>> allSet;       // by the key's top row length, 1 to 64
    };

    void findAt(ColourPlanes& planes, int x, int y, std::vector<PlacedGlyph>& found) const;
    std::vector<PlacedGlyph> keepLargest(std::vector<PlacedGlyph> found,
                                         const ColourPlanes& planes) const;

    const GlyphTemplates& m_templates;
    std::vector<Group> m_groups;
    GroupsByRun m_byRun;
};

}  // namespace screentext
