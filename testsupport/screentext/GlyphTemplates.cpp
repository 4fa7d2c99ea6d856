/*
 * Builds the table of glyph shapes that a screen picture is searched for. For each font, add
 * renders the characters, shapeOf cuts each to its set pixels and makes the bit rows to compare,
 * and addShape files the result. Characters drawn alike share one shape with several readings,
 * kept in the order they were added, so the order of fonts and characters decides which reading
 * comes first.
 */
#include "testsupport/screentext/GlyphTemplates.h"

#include <algorithm>

#include "platform/gdi/FontLibrary.h"

namespace screentext {

namespace {

// Every size up to here is searched for every character; above it only for the reading's.
constexpr int largestTextSize = 24;
constexpr int smallestSize = 7;
constexpr int largestReadingSize = 110;

// Lower case first: a bold "l" and "I" are drawn alike, and words hold far more of the first
// (a bold "Instrument" reads "lnstrument").
std::wstring textCharacters() {
    std::wstring characters = L"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Adds the ASCII punctuation; letters and digits are already there and are not added twice.
    for (wchar_t c = L'!'; c <= L'~'; ++c) {
        if (characters.find(c) == std::wstring::npos)
            characters += c;
    }
    characters += L"°±²µ«»‘’“”→←▸▲▼";
    // The range runs from А to я; Ё and ё lie outside it and are added separately.
    for (wchar_t c = 0x410; c <= 0x44F; ++c)
        characters += c;
    characters += L"Ёё";
    return characters;
}

// The number, its units and the over-range words of a reading.
const std::wstring readingCharacters = L"0123456789.,-+:EWJmkunpdBcsOVRSATerµ%²/";

platform::gdi::FontFace* faceOf(bool bold) {
    return platform::gdi::FontLibrary::instance().face(L"Arial", bold ? FW_BOLD : FW_NORMAL);
}

// The rendered glyph cut to its set pixels, with its position moved to match; empty when blank.
GlyphShape shapeOf(const platform::gdi::Glyph& glyph, int& left, int& top) {
    // The bounds start inverted, so maxX is still -1 when no pixel was set.
    int minX = glyph.width, maxX = -1, minY = glyph.rows, maxY = -1;
    for (int y = 0; y < glyph.rows; ++y) {
        for (int x = 0; x < glyph.width; ++x) {
            if (!glyph.isSet(x, y))
                continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    GlyphShape shape;
    if (maxX < 0)
        return shape;
    shape.width = maxX - minX + 1;
    shape.rows = maxY - minY + 1;
    // The cut columns push the left edge right, while top counts upwards and so shrinks: a top of
    // 10 with two blank rows cut becomes 8.
    left += minX;
    top -= minY;
    shape.wordsPerRow = (shape.width + 63) / 64;
    // Rows are stored from -1, the blank row above the shape, hence the y + 1.
    const auto wordOf = [&](std::vector<std::uint64_t>& rows, int x, int y) -> std::uint64_t& {
        return rows[static_cast<std::size_t>(y + 1) * shape.wordsPerRow + x / 64];
    };
    shape.framed.assign(static_cast<std::size_t>(shape.rows + 2) * shape.wordsPerRow, 0);
    for (int y = 0; y < shape.rows; ++y) {
        for (int x = 0; x < shape.width; ++x) {
            if (!glyph.isSet(minX + x, minY + y))
                continue;
            wordOf(shape.framed, x, y) |= std::uint64_t{1} << (x % 64);
            ++shape.setPixels;
        }
    }
    // The care mask says which pixels must agree: every set one, the whole blank rows above and
    // below, and all inner columns. Blank pixels in the first and last column stay out, as a
    // neighbouring glyph may cover them. In a shape 5 wide, columns 1 to 3 count in each row, 0
    // and 4 only where set.
    shape.care = shape.framed;
    for (int y = -1; y <= shape.rows; ++y) {
        const bool framing = y < 0 || y == shape.rows;
        for (int x = framing ? 0 : 1; x < (framing ? shape.width : shape.width - 1); ++x) {
            wordOf(shape.care, x, y) |= std::uint64_t{1} << (x % 64);
        }
    }
    // This ends because the cut left at least one set pixel in row 0.
    while (!shape.isSet(shape.firstSet, 0))
        ++shape.firstSet;
    return shape;
}

}  // namespace

GlyphTemplates GlyphTemplates::meterFonts() {
    GlyphTemplates templates;
    const std::wstring text = textCharacters();
    for (int size = smallestSize; size <= largestTextSize; ++size) {
        // Bold goes first, so a shape that both weights draw alike lists its bold reading first.
        for (bool bold : {true, false})
            templates.add(FontId{bold, size}, text);
    }
    // The reading's fonts are the script's default weight, bold.
    for (int size = largestTextSize + 1; size <= largestReadingSize; ++size) {
        templates.add(FontId{true, size}, readingCharacters);
    }
    return templates;
}

// Size 24 is still text and 25 the first reading size; the index must be one that fontIndex gave
// out.
bool GlyphTemplates::isReadingFont(int font) const {
    return m_fonts[static_cast<std::size_t>(font)].pixelSize > largestTextSize;
}

int GlyphTemplates::fontIndex(FontId font) {
    for (std::size_t i = 0; i < m_fonts.size(); ++i) {
        if (m_fonts[i].bold == font.bold && m_fonts[i].pixelSize == font.pixelSize)
            return static_cast<int>(i);
    }
    // The three lists grow together, so one index serves the font, its space advance and its
    // ascent.
    platform::gdi::FontFace* face = faceOf(font.bold);
    m_fonts.push_back(font);
    m_spaceAdvances.push_back(face ? face->advance(L' ', font.pixelSize) : 0);
    m_ascents.push_back(
        face ? face->metrics(font.pixelSize, font.bold ? FW_BOLD : FW_NORMAL).tmAscent : 0);
    return static_cast<int>(m_fonts.size() - 1);
}

void GlyphTemplates::add(FontId font, const std::wstring& characters) {
    platform::gdi::FontFace* face = faceOf(font.bold);
    if (!face)
        return;
    const int index = fontIndex(font);
    for (wchar_t character : characters) {
        if (!face->hasGlyph(character))
            continue;
        const auto glyph = face->glyph(character, font.pixelSize);
        // Copies, because shapeOf moves them to the cut shape's corner.
        int left = glyph->left;
        int top = glyph->top;
        GlyphShape shape = shapeOf(*glyph, left, top);
        if (shape.setPixels == 0)
            continue;
        addShape(std::move(shape), GlyphReading{index, character, left, top,
                                                face->advance(character, font.pixelSize)});
    }
}

void GlyphTemplates::addShape(GlyphShape shape, const GlyphReading& reading) {
    // Width, rows and framed bits settle everything else shapeOf computes, so equal keys mean
    // shapes that match the same pixels.
    auto key = std::make_tuple(shape.width, shape.rows, shape.framed);
    auto known = m_shapeIndex.find(key);
    if (known != m_shapeIndex.end()) {
        m_shapes[static_cast<std::size_t>(known->second)].readings.push_back(reading);
        return;
    }
    // The size before the push is the index the new shape will get.
    m_shapeIndex.emplace(std::move(key), static_cast<int>(m_shapes.size()));
    shape.readings.push_back(reading);
    m_shapes.push_back(std::move(shape));
}

}  // namespace screentext
