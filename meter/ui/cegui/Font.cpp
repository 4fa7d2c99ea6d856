/*
 * Owns one font handle; a font that was moved from holds null, which reset skips.
 */
#include "meter/ui/cegui/Font.h"

#include <utility>

#include "meter/core/FatalCheck.h"

namespace cegui {

Font::Font(const LOGFONTW& logFont)
    : m_font(checkWin32Result(CreateFontIndirectW(&logFont), "CreateFontIndirect(&logFont)", "dcText", __LINE__)) {}

Font::Font(Font&& other) noexcept : m_font(std::exchange(other.m_font, nullptr)) {}

Font& Font::operator=(Font&& other) noexcept {
    // Without this test, assigning a font to itself would delete the handle in reset and leave the
    // object empty.
    if (this != &other) {
        reset();
        m_font = std::exchange(other.m_font, nullptr);
    }
    return *this;
}

Font::~Font() { reset(); }

void Font::reset() {
    if (m_font) {
        checkWin32Result(DeleteObject(m_font), "DeleteObject(m_font)", "dcText", __LINE__);
        m_font = nullptr;
    }
}

}  // namespace cegui
