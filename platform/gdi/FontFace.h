#pragma once
// One font file: its metrics in font units, its advance widths (cached, so measuring any size
// costs a multiplication per character and never rasterises), and its glyphs rendered in mono
// mode per pixel size (a few recent sizes are kept). Thread-safe: FreeType is entered under the
// font library's lock.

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
    int advance(wchar_t character, int pixelSize);
    // False for a character the font has no glyph for (it would be drawn as the missing-glyph box).
    bool hasGlyph(wchar_t character);
    std::shared_ptr<const Glyph> glyph(wchar_t character, int pixelSize);

private:
    struct SizedFace;
    int unscaledAdvance(wchar_t character);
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
    std::unordered_map<wchar_t, int> m_advances;
    std::list<std::unique_ptr<SizedFace>> m_sizes;  // most recently used first
};

}  // namespace platform::gdi
