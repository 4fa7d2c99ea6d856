/*
 * Loads a font from memory with FreeType and gives out its metrics, advances and one-bit glyphs.
 * One unsized face supplies the design-unit values that metrics() scales, while glyph() and
 * advance() use a separate face for each pixel size, found or made by sized(). Calls into FreeType
 * and the caches run under the mutex passed to the constructor; sized() expects it to be held
 * already.
 */
#include "platform/gdi/FontFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <algorithm>

namespace platform::gdi {

namespace {
// Beyond this many pixel sizes, the least recently used one is dropped with its glyphs and
// advances.
constexpr std::size_t keptSizes = 24;
// FreeType's own hinter, in its mode for one-bit glyphs (see FontFace.h for why).
constexpr FT_Int32 hinting = FT_LOAD_TARGET_MONO | FT_LOAD_FORCE_AUTOHINT;
}  // namespace

// A face set to one pixel size, with the results worked out at that size. Its destructor calls
// FreeType, so it must be destroyed with the lock held.
struct FontFace::SizedFace {
    int pixelSize = 0;
    FT_Face face = nullptr;
    std::unordered_map<wchar_t, std::shared_ptr<const Glyph>> glyphs;
    std::unordered_map<wchar_t, int> advances;
    ~SizedFace() {
        if (face) FT_Done_Face(face);
    }
};

FontFace::FontFace(FT_LibraryRec_* library, std::mutex& lock, FontFile file)
    : m_library(library), m_lock(lock), m_file(std::move(file)) {
    std::lock_guard guard(m_lock);
    if (FT_New_Memory_Face(m_library, m_file.data(), static_cast<FT_Long>(m_file.size()), 0,
                           &m_face) != 0) {
        m_face = nullptr;
        return;
    }
    m_unitsPerEm = m_face->units_per_EM;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(m_face, FT_SFNT_OS2));
    if (os2) {
        m_winAscent = os2->usWinAscent;
        m_winDescent = os2->usWinDescent;
        m_averageWidth = os2->xAvgCharWidth;
    } else {
        m_winAscent = m_face->ascender;
        // FreeType gives the descender as negative below the baseline, while usWinDescent is
        // positive, hence the sign change.
        m_winDescent = -m_face->descender;
    }
    m_maxWidth = static_cast<int>(m_face->max_advance_width);
    // What the line height has beyond ascender and descender: 2300 - (1900 - -300) leaves 100.
    m_lineGap = std::max(0, static_cast<int>(m_face->height) - (m_face->ascender - m_face->descender));
}

FontFace::~FontFace() {
    std::lock_guard guard(m_lock);
    // Cleared here while the lock is held; left to member destruction, the sized faces would be
    // freed after the guard is gone.
    m_sizes.clear();
    if (m_face) FT_Done_Face(m_face);
}

int FontFace::scale(long fontUnits, int pixelSize) const {
    // Adding half an em rounds to the nearest pixel: 1500 units at size 16 with 2048 per em give
    // (24000 + 1024) / 2048 = 12.
    return static_cast<int>((fontUnits * pixelSize + m_unitsPerEm / 2) / m_unitsPerEm);
}

// A negative height is the character height itself and zero means 12. A positive one is the cell
// height and is scaled by em over cell: 20 with an em of 2048 and a cell of 2560 gives 16.
int FontFace::pixelSizeFor(LONG logicalHeight) const {
    if (logicalHeight < 0) return static_cast<int>(-logicalHeight);
    if (logicalHeight == 0) return 12;
    long cell = static_cast<long>(m_winAscent) + m_winDescent;
    return std::max(1, static_cast<int>((logicalHeight * static_cast<long>(m_unitsPerEm) + cell / 2) / cell));
}

TEXTMETRICW FontFace::metrics(int pixelSize, LONG weight) const {
    TEXTMETRICW tm{};
    tm.tmAscent = scale(m_winAscent, pixelSize);
    // The cell is never shorter than the character height, so the internal leading is never
    // negative and tmHeight - tmInternalLeading is the character height exactly.
    tm.tmDescent = std::max(scale(m_winDescent, pixelSize), pixelSize - static_cast<int>(tm.tmAscent));
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = tm.tmHeight - pixelSize;
    tm.tmExternalLeading = scale(m_lineGap, pixelSize);
    tm.tmAveCharWidth = scale(m_averageWidth, pixelSize);
    tm.tmMaxCharWidth = scale(m_maxWidth, pixelSize);
    tm.tmWeight = weight;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFFFC;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmPitchAndFamily = FF_SWISS | 0x06;  // variable pitch, TrueType
    tm.tmCharSet = 0;
    return tm;
}

int FontFace::advance(wchar_t character, int pixelSize) {
    std::lock_guard guard(m_lock);
    SizedFace& size = sized(pixelSize);
    auto it = size.advances.find(character);
    if (it != size.advances.end())
        return it->second;
    // Hinting the outline alone gives the advance the glyph is drawn with, without rendering it.
    FT_Fixed advance = 0;
    if (size.face == nullptr ||
        FT_Get_Advance(size.face, FT_Get_Char_Index(size.face, static_cast<FT_ULong>(character)),
                       hinting, &advance) != 0) {
        advance = 0;
    }
    // The advance is 16.16 fixed point, and adding half a pixel rounds it: 7.5 is 0x78000 and
    // becomes 8. A failed lookup is cached as zero.
    const int pixels = static_cast<int>((advance + 0x8000) >> 16);
    size.advances.emplace(character, pixels);
    return pixels;
}

bool FontFace::hasGlyph(wchar_t character) {
    std::lock_guard guard(m_lock);
    // Index 0 is the missing glyph. The character map doesn't depend on size, so the unsized face
    // will do.
    return FT_Get_Char_Index(m_face, static_cast<FT_ULong>(character)) != 0;
}

FontFace::SizedFace& FontFace::sized(int pixelSize) {
    auto it = std::find_if(m_sizes.begin(), m_sizes.end(),
                           [&](const auto& s) { return s->pixelSize == pixelSize; });
    if (it != m_sizes.end()) {
        // Relinks the entry at the front without moving it in memory, which keeps the list in
        // order of use.
        m_sizes.splice(m_sizes.begin(), m_sizes, it);
        return *m_sizes.front();
    }
    auto entry = std::make_unique<SizedFace>();
    entry->pixelSize = pixelSize;
    if (FT_New_Memory_Face(m_library, m_file.data(), static_cast<FT_Long>(m_file.size()), 0,
                           &entry->face) == 0) {
        FT_Set_Pixel_Sizes(entry->face, 0, static_cast<FT_UInt>(pixelSize));
    } else {
        entry->face = nullptr;
    }
    m_sizes.push_front(std::move(entry));
    // The new entry is at the front, so it is not the one dropped. References from earlier calls
    // can become invalid here and must not be kept past the lock.
    if (m_sizes.size() > keptSizes) m_sizes.pop_back();
    return *m_sizes.front();
}

std::shared_ptr<const Glyph> FontFace::glyph(wchar_t character, int pixelSize) {
    std::lock_guard guard(m_lock);
    SizedFace& size = sized(pixelSize);
    auto it = size.glyphs.find(character);
    if (it != size.glyphs.end()) return it->second;
    // If loading or rendering fails, this glyph is cached and returned without bitmap data, so the
    // caller still gets a non-null pointer.
    auto glyph = std::make_shared<Glyph>();
    FT_Face face = size.face;
    if (face && FT_Load_Char(face, static_cast<FT_ULong>(character), hinting) == 0 &&
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) == 0) {
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        glyph->left = face->glyph->bitmap_left;
        glyph->top = face->glyph->bitmap_top;
        glyph->width = static_cast<int>(bitmap.width);
        glyph->rows = static_cast<int>(bitmap.rows);
        // One bit per pixel in whole bytes: 10 pixels take 2.
        glyph->pitch = (glyph->width + 7) / 8;
        glyph->bits.resize(static_cast<std::size_t>(glyph->pitch) * glyph->rows);
        for (int y = 0; y < glyph->rows; ++y) {
            // FreeType's row pitch can differ from the packed one, so rows are copied one at a
            // time.
            const unsigned char* source = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
            std::copy(source, source + glyph->pitch, glyph->bits.begin() + static_cast<std::ptrdiff_t>(y) * glyph->pitch);
        }
    }
    size.glyphs.emplace(character, glyph);
    return glyph;
}

}  // namespace platform::gdi
