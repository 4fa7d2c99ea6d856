#pragma once
// The glyphs the meter can draw, as the shapes a screen reader looks for: every character of its
// texts in the fonts of its screens (Liberation Sans, regular and bold, the small sizes its
// layouts and fitted captions use), and the characters of a reading in the large sizes the
// reading element fits to its box. Glyphs that are drawn alike (an "l" and an "I", a Latin "a"
// and a Cyrillic "а", a "." at two sizes) share one shape, which knows every reading of it.

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace screentext {

struct FontId {
    bool bold = false;
    int pixelSize = 0;
};

// One way to read a shape: this character of this font, drawn with the pen `left` pixels left of
// the shape and the baseline `top` pixels below its top row.
struct GlyphReading {
    int font = 0;  // index into GlyphTemplates::fonts()
    wchar_t character = 0;
    int left = 0;
    int top = 0;
    int advance = 0;
};

struct GlyphShape {
    int width = 0;
    int rows = 0;
    int setPixels = 0;
    int firstSet = 0;  // column of the leftmost set pixel of the top row
    int wordsPerRow = 0;
    // Rows -1 to `rows`, one after the other: the shape between the blank rows a glyph has above
    // and below it on any background (bit i of a row is column i, in words of 64 columns). Its
    // sides are not kept blank: glyphs of the small sizes touch their neighbours.
    std::vector<std::uint64_t> framed;
    // The pixels of `framed` a picture must have as drawn: all but the blank ones of the first
    // and last column in the shape's own rows, which a neighbouring glyph may cover (a bold "a"
    // ends in the column where the "c" after it begins).
    std::vector<std::uint64_t> care;
    std::vector<GlyphReading> readings;

    const std::uint64_t* framedRow(int y) const {
        return framed.data() + static_cast<std::size_t>(y + 1) * wordsPerRow;
    }
    const std::uint64_t* careRow(int y) const {
        return care.data() + static_cast<std::size_t>(y + 1) * wordsPerRow;
    }
    bool isSet(int x, int y) const { return (framedRow(y)[x / 64] >> (x % 64)) & 1; }
};

class GlyphTemplates {
public:
    // The meter's fonts and characters.
    static GlyphTemplates meterFonts();

    // Adds `characters` of the font; characters the font has no glyph for, and blank ones, are
    // left out. Earlier characters are the preferred reading of a shape drawn alike.
    void add(FontId font, const std::wstring& characters);

    const std::vector<FontId>& fonts() const { return m_fonts; }
    // Whether a font is one of the reading's large sizes, larger than any text of the screens.
    bool isReadingFont(int font) const;
    const std::vector<GlyphShape>& shapes() const { return m_shapes; }
    int spaceAdvance(int font) const { return m_spaceAdvances[static_cast<std::size_t>(font)]; }
    int ascent(int font) const { return m_ascents[static_cast<std::size_t>(font)]; }

private:
    int fontIndex(FontId font);
    void addShape(GlyphShape shape, const GlyphReading& reading);

    std::vector<FontId> m_fonts;
    std::vector<int> m_spaceAdvances;
    std::vector<int> m_ascents;
    std::vector<GlyphShape> m_shapes;
    // Shapes by their size and rows, to find the one a glyph drawn alike shares.
    std::map<std::tuple<int, int, std::vector<std::uint64_t>>, int> m_shapeIndex;
};

}  // namespace screentext
