#pragma once
// One font file: its metrics in font units, and per pixel size (a few recent sizes are kept) its
// glyphs rendered in mono mode and its advance widths, both from the same hinted outlines, so a
// text is measured exactly as it is drawn. Thread-safe: FreeType is entered under the font
// library's lock.
//
// The glyphs are hinted by FreeType's own hinter for mono rendering, not by the font's
// instructions: the Liberation fonts' instructions fit heights but leave a round glyph as wide as
// it is drawn, so at the screens' small sizes (8 to 13 pixels) a '0' reaches into the first and
// the last pixel column of its advance and two zeros merge into one shape ("115200",
// "000:00:12"). The mono hinter fits stems and bowls to whole pixels across as well, which leaves
// the side bearings the figures need.

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi/FontFile.h"
#include "platform/gdi/Gdi.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace platform::gdi {

// A glyph as 1-bit rows: bit 7 of the first byte of a row is its leftmost pixel.
struct Glyph {
    int left = 0;  // from the pen position to the bitmap's left edge
    int top = 0;   // from the baseline up to the bitmap's top row
    int width = 0;
    int rows = 0;
    int pitch = 0;
    std::vector<std::uint8_t> bits;

    bool isSet(int x, int y) const { return (bits[static_cast<std::size_t>(y) * pitch + x / 8] >> (7 - x % 8)) & 1; }
};

class FontFace {
public:
    FontFace(FT_LibraryRec_* library, std::mutex& lock, FontFile file);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    bool valid() const { return m_face != nullptr; }
    // Character (em) height in pixels for a LOGFONT height (see Gdi.h).
    int pixelSizeFor(LONG logicalHeight) const;
    TEXTMETRICW metrics(int pixelSize, LONG weight) const;
    // The hinted advance in whole pixels: where the pen goes after the character's glyph.
    int advance(wchar_t character, int pixelSize);
    // False for a character the font has no glyph for (it would be drawn as the missing-glyph box).
    bool hasGlyph(wchar_t character);
    std::shared_ptr<const Glyph> glyph(wchar_t character, int pixelSize);

private:
    struct SizedFace;
    int scale(long fontUnits, int pixelSize) const;
    SizedFace& sized(int pixelSize);

    FT_LibraryRec_* m_library;
    std::mutex& m_lock;
    FontFile m_file;
    FT_FaceRec_* m_face = nullptr;
    int m_unitsPerEm = 2048;
    int m_winAscent = 0;
    int m_winDescent = 0;
    int m_averageWidth = 0;
    int m_maxWidth = 0;
    int m_lineGap = 0;
    std::list<std::unique_ptr<SizedFace>> m_sizes;  // most recently used first
};

}  // namespace platform::gdi
