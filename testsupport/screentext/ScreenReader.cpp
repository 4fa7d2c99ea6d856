/*
 * Turns a picture into colour planes, has the finder place glyphs on them, and the assembler join
 * those into texts.
 */
#include "testsupport/screentext/ScreenReader.h"

#include <cstdio>

#include "platform/kernel/Utf8.h"
#include "testsupport/screentext/ColourPlanes.h"

namespace screentext {

// The assembler keeps a reference to m_templates, so that member must be declared first and
// outlive it; a copied reader's assembler would still point at the source's templates.
ScreenReader::ScreenReader()
    : m_templates(GlyphTemplates::meterFonts()), m_finder(m_templates), m_assembler(m_templates) {}

std::vector<ScreenText> ScreenReader::read(const platform::gdi::PngImage& image) const {
    ColourPlanes planes(image);
    return m_assembler.assemble(m_finder.find(planes));
}

std::string ScreenReader::describe(const ScreenText& text) const {
    // A colour of 0x0000FF therefore prints as FF0000.
    const FontId font = m_templates.fonts()[static_cast<std::size_t>(text.font)];
    // Pixels are COLORREF values: red in the low byte.
    const unsigned red = text.colour & 0xFF, green = (text.colour >> 8) & 0xFF,
                   blue = (text.colour >> 16) & 0xFF;
    char head[64];
    std::snprintf(head, sizeof head, "%d %d %c%d %02X%02X%02X ", text.x, text.y,
                  font.bold ? 'B' : 'R', font.pixelSize, red, green, blue);
    return head + platform::kernel::toUtf8(text.text);
}

}  // namespace screentext
