#pragma once
// Joins the glyphs found on a screen into the texts drawn there: glyphs of one font, colour and
// baseline whose pens follow each other by their advances, or by one or two spaces, make a text.
// A shape read as several characters of a font (an "I" and an "l") is the one whose advance leads
// on to the next glyph. A shape that several fonts draw alike joins the text whose font reads
// most of the line: the texts that cover the most pixels are taken first, and each glyph belongs
// to one text. Lone marks (".", "|", "'" and the like) are left out: the gaps between the strokes
// of large characters and of graphs take their shapes; but "----" in a reading's size is the
// reading of a value too large for its digits.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "testsupport/screentext/GlyphFinder.h"
#include "testsupport/screentext/GlyphTemplates.h"

namespace screentext {

struct ScreenText {
    int x = 0;  // the pen where the text starts
    int y = 0;  // the top of its line (baseline minus the font's ascent)
    int font = 0;
    std::uint32_t colour = 0;
    std::wstring text;
};

class TextAssembler {
public:
    explicit TextAssembler(const GlyphTemplates& templates) : m_templates(templates) {}

    // In reading order: by line, then from the left.
    std::vector<ScreenText> assemble(const std::vector<PlacedGlyph>& glyphs) const;

private:
    struct Entry {
        int glyph = 0;  // index into the glyphs
        const GlyphReading* reading = nullptr;
        int pen = 0;
        int baseline = 0;
        int spacesBefore = 0;
    };
    struct Run {
        int font = 0;
        std::uint32_t colour = 0;
        std::vector<Entry> entries;
        int pixels = 0;
    };

    // A line of one font and colour: its glyphs' readings by pen.
    using Line = std::map<int, std::vector<Entry>>;

    bool isReadingPlaceholder(const ScreenText& text) const;
    std::vector<Run> runsOfFont(int font, const std::vector<PlacedGlyph>& glyphs) const;
    // Chains already worked out, by their first entry.
    using Chains = std::map<const Entry*, std::vector<Entry>>;

    std::vector<Entry> chainFrom(const Entry& first, const Line& line, int space,
                                 const std::vector<char>& taken, Chains& known) const;
    std::vector<Run> pieces(const Run& run, const std::vector<char>& used) const;
    int pixelsOf(const Run& run, const std::vector<PlacedGlyph>& glyphs) const;
    ScreenText textOf(const Run& run, const std::vector<PlacedGlyph>& glyphs) const;
    void appendWord(std::wstring& text, std::vector<Entry>::const_iterator begin,
                    std::vector<Entry>::const_iterator end,
                    const std::vector<PlacedGlyph>& glyphs) const;

    const GlyphTemplates& m_templates;
};

}  // namespace screentext
