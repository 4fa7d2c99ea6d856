#pragma once
// Reads the texts a screen picture of the meter shows, exactly: the glyphs of its fonts are
// rendered by the same font layer the meter draws with, and a glyph counts only where it is drawn
// whole with blank rows above and below it. The chaos runs read figures and captions this way from
// the pictures the meter saves. Building the glyph shapes takes a moment; one reader reads many
// pictures.

#include <string>
#include <vector>

#include "platform/gdi/PngFile.h"
#include "testsupport/screentext/GlyphFinder.h"
#include "testsupport/screentext/GlyphTemplates.h"
#include "testsupport/screentext/TextAssembler.h"

namespace screentext {

class ScreenReader {
public:
    ScreenReader();

    std::vector<ScreenText> read(const platform::gdi::PngImage& image) const;

    // One line per text: "x y font colour text", the font as B or R (bold, regular) and its
    // pixel size, the colour as RRGGBB, the text in UTF-8.
    std::string describe(const ScreenText& text) const;

private:
    GlyphTemplates m_templates;
    GlyphFinder m_finder;
    TextAssembler m_assembler;
};

}  // namespace screentext
