/*
 * Turns glyphs placed on a picture into texts in two passes. First runsOfFont files the possible
 * readings of one font under the pen and baseline they imply and chains those whose advances meet,
 * so a glyph may sit in runs of several fonts. Then assemble settles the rival claims: it takes
 * runs from a queue by pixel count, marks their glyphs as used, and splits a run that has lost
 * glyphs into pieces that queue again. Characters are settled last, in appendWord, because the
 * choice between Latin and Cyrillic needs the whole word.
 */
#include "testsupport/screentext/TextAssembler.h"

#include <algorithm>
#include <queue>
#include <tuple>

namespace screentext {

namespace {

// Texts on one line further apart than this are separate texts (the columns of a table).
constexpr int mostSpaces = 2;

bool isCyrillic(wchar_t character) {
    return character >= 0x400 && character <= 0x4FF;
}

// Shapes that gaps between strokes take: a text of these alone is no text.
bool isLoneMark(const std::wstring& text) {
    return text.find_first_not_of(L" .,:;'`|!-_[]()°²^~\"ijlI\u2018\u2019\u043f") ==
           std::wstring::npos;
}

}  // namespace

std::vector<ScreenText> TextAssembler::assemble(const std::vector<PlacedGlyph>& glyphs) const {
    // Puts the run with the most pixels on top. The fonts are compared crosswise, so of two runs
    // with equal pixels the one with the lower font index comes first.
    auto larger = [](const Run& a, const Run& b) {
        return std::tie(a.pixels, b.font) < std::tie(b.pixels, a.font);
    };
    std::priority_queue<Run, std::vector<Run>, decltype(larger)> queue(larger);
    for (int font = 0; font < static_cast<int>(m_templates.fonts().size()); ++font) {
        for (Run& run : runsOfFont(font, glyphs)) {
            run.pixels = pixelsOf(run, glyphs);
            queue.push(std::move(run));
        }
    }
    std::vector<char> used(glyphs.size(), 0);
    std::vector<ScreenText> texts;
    while (!queue.empty()) {
        Run run = queue.top();
        queue.pop();
        const bool whole =
            std::none_of(run.entries.begin(), run.entries.end(),
                         [&](const Entry& e) { return used[static_cast<std::size_t>(e.glyph)]; });
        // An earlier run took some of these glyphs. The pieces between them compete again with
        // their own smaller pixel counts, so a run of 200 pixels cut to 60 waits behind one of 90.
        // Each split drops at least one glyph, and a run with none left yields no pieces, so the
        // loop ends.
        if (!whole) {
            for (Run& piece : pieces(run, used)) {
                piece.pixels = pixelsOf(piece, glyphs);
                queue.push(std::move(piece));
            }
            continue;
        }
        // Glyphs are claimed before the lone mark test, so those of a dropped mark cannot turn up
        // again in a run of another font.
        for (const Entry& entry : run.entries)
            used[static_cast<std::size_t>(entry.glyph)] = 1;
        ScreenText text = textOf(run, glyphs);
        if (!isLoneMark(text.text) || isReadingPlaceholder(text))
            texts.push_back(std::move(text));
    }
    std::sort(texts.begin(), texts.end(), [](const ScreenText& a, const ScreenText& b) {
        return std::tie(a.y, a.x) < std::tie(b.y, b.x);
    });
    return texts;
}

bool TextAssembler::isReadingPlaceholder(const ScreenText& text) const {
    // A reading too large for its digits; no gaps between strokes come four in a row that large.
    return text.text == L"----" && m_templates.isReadingFont(text.font);
}

std::vector<TextAssembler::Run> TextAssembler::runsOfFont(
    int font, const std::vector<PlacedGlyph>& glyphs) const {
    std::map<std::pair<std::uint32_t, int>, Line> lines;  // by colour and baseline
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const GlyphShape& shape = m_templates.shapes()[static_cast<std::size_t>(glyphs[i].shape)];
        for (const GlyphReading& reading : shape.readings) {
            if (reading.font != font)
                continue;
            // Works back from the shape to the pen: a shape at x 12 with left 2 was drawn from pen
            // 10, and one at y 30 with top 9 stands on baseline 39. Glyphs of different heights
            // thus meet on one line.
            const Entry entry{static_cast<int>(i), &reading, glyphs[i].x - reading.left,
                              glyphs[i].y + reading.top, 0};
            lines[{glyphs[i].colour, entry.baseline}][entry.pen].push_back(entry);
        }
    }
    const int space = m_templates.spaceAdvance(font);
    std::vector<Run> runs;
    // Holds for this font only; claims between fonts are settled in assemble.
    std::vector<char> taken(glyphs.size(), 0);
    for (const auto& [where, line] : lines) {
        // Pens come in ascending order, so a run starts at the leftmost glyph not yet taken.
        for (const auto& [pen, entries] : line) {
            if (taken[static_cast<std::size_t>(entries.front().glyph)])
                continue;
            // Each reading of the first glyph starts a chain; the longest is the text.
            std::vector<Entry> longest;
            // Must be new for each start: chains depend on `taken`, which changes after every run.
            // Its keys are addresses of entries in `lines`, which stays unchanged from here on.
            Chains known;
            for (const Entry& first : entries) {
                std::vector<Entry> chain = chainFrom(first, line, space, taken, known);
                // Strictly longer, so among equally long chains the reading listed first wins.
                if (chain.size() > longest.size())
                    longest = std::move(chain);
            }
            for (const Entry& entry : longest)
                taken[static_cast<std::size_t>(entry.glyph)] = 1;
            runs.push_back(Run{font, where.first, std::move(longest), 0});
        }
    }
    return runs;
}

std::vector<TextAssembler::Entry> TextAssembler::chainFrom(const Entry& first, const Line& line,
                                                           int space,
                                                           const std::vector<char>& taken,
                                                           Chains& known) const {
    // Without the memo, each shape with several readings would multiply the paths to follow, and a
    // row of them would take exponential time.
    const auto memo = known.find(&first);
    if (memo != known.end())
        return memo->second;
    // The longest chain on from here: of the readings that could follow, the one leading
    // furthest (an "l" where an "I" would leave the next glyph out of step).
    std::vector<Entry> longest;
    const int end = first.pen + first.reading->advance;
    // With pen 10, advance 6 and a space of 4, the next glyph is sought at pens 16, 20 and 24. If
    // the font's space has no width, only the first is tried, since the others would find the same
    // pen again and report spaces that are not there.
    for (int spaces = 0; spaces <= mostSpaces && (spaces == 0 || space > 0); ++spaces) {
        const auto at = line.find(end + spaces * space);
        if (at == line.end())
            continue;
        for (const Entry& candidate : at->second) {
            if (taken[static_cast<std::size_t>(candidate.glyph)] || candidate.glyph == first.glyph)
                continue;
            std::vector<Entry> tail = chainFrom(candidate, line, space, taken, known);
            if (tail.size() > longest.size()) {
                // The gap belongs to this link and not to the tail, whose remembered copy keeps 0
                // because another entry may reach it across a different gap.
                tail.front().spacesBefore = spaces;
                longest = std::move(tail);
            }
        }
    }
    longest.insert(longest.begin(), first);
    longest.front().spacesBefore = 0;
    known.emplace(&first, longest);
    return longest;
}

// Splits a run at its used glyphs: "ABCD" with B used gives "A" and "CD". A piece is opened only
// when there is an entry to put in it, so no piece is empty.
std::vector<TextAssembler::Run> TextAssembler::pieces(const Run& run,
                                                      const std::vector<char>& used) const {
    std::vector<Run> pieces;
    bool open = false;
    for (const Entry& entry : run.entries) {
        if (used[static_cast<std::size_t>(entry.glyph)]) {
            open = false;
            continue;
        }
        if (!open) {
            pieces.push_back(Run{run.font, run.colour, {}, 0});
            open = true;
        }
        Entry kept = entry;
        // The gap before a piece's first glyph led from a glyph that now belongs to another text;
        // kept, it would put spaces at the start of this one.
        if (pieces.back().entries.empty())
            kept.spacesBefore = 0;
        pieces.back().entries.push_back(kept);
    }
    return pieces;
}

int TextAssembler::pixelsOf(const Run& run, const std::vector<PlacedGlyph>& glyphs) const {
    int pixels = 0;
    for (const Entry& entry : run.entries) {
        pixels += m_templates
                      .shapes()[static_cast<std::size_t>(
                          glyphs[static_cast<std::size_t>(entry.glyph)].shape)]
                      .setPixels;
    }
    return pixels;
}

// Needs a run with at least one entry, which chainFrom and pieces both ensure.
ScreenText TextAssembler::textOf(const Run& run, const std::vector<PlacedGlyph>& glyphs) const {
    ScreenText text;
    text.x = run.entries.front().pen;
    text.y = run.entries.front().baseline - m_templates.ascent(run.font);
    text.font = run.font;
    text.colour = run.colour;
    std::size_t wordStart = 0;
    // Goes one step past the last entry to close the last word. For gaps 0, 0, 1 the words are
    // entries 0 to 1 and entry 2. The first entry's gap is 0, so no empty word is cut at the
    // start.
    for (std::size_t i = 0; i <= run.entries.size(); ++i) {
        if (i == run.entries.size() || run.entries[i].spacesBefore > 0) {
            appendWord(text.text, run.entries.begin() + static_cast<std::ptrdiff_t>(wordStart),
                       run.entries.begin() + static_cast<std::ptrdiff_t>(i), glyphs);
            wordStart = i;
        }
    }
    return text;
}

void TextAssembler::appendWord(std::wstring& text, std::vector<Entry>::const_iterator begin,
                               std::vector<Entry>::const_iterator end,
                               const std::vector<PlacedGlyph>& glyphs) const {
    // Cyrillic and Latin letters drawn alike read as Latin, unless their word has a letter only
    // Cyrillic has: then they are the Cyrillic ones ("Стоп", never "Cтoп").
    const bool cyrillic =
        std::any_of(begin, end, [](const Entry& e) { return isCyrillic(e.reading->character); });
    for (auto entry = begin; entry != end; ++entry) {
        // Only a word's first entry has a gap, so this writes the spaces between words, two where
        // two were drawn.
        text.append(static_cast<std::size_t>(entry->spacesBefore), L' ');
        wchar_t character = entry->reading->character;
        if (cyrillic && !isCyrillic(character)) {
            const GlyphShape& shape = m_templates.shapes()[static_cast<std::size_t>(
                glyphs[static_cast<std::size_t>(entry->glyph)].shape)];
            for (const GlyphReading& other : shape.readings) {
                // The other reading must have the same font, left and advance, so that exchanging
                // the letter leaves the pens the chain was built on as they are. A character
                // without such a twin, such as a digit, stays.
                if (other.font == entry->reading->font && other.left == entry->reading->left &&
                    other.advance == entry->reading->advance && isCyrillic(other.character)) {
                    character = other.character;
                    break;
                }
            }
        }
        text += character;
    }
}

}  // namespace screentext
