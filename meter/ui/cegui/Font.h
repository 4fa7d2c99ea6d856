#pragma once
// A font made from a LOGFONTW, deleted at the end (unit "dcText" in fatal checks). Movable, so an
// element can keep one in an optional and replace it.

#include "platform/gdi/Gdi.h"

namespace cegui {

class Font {
public:
    explicit Font(const LOGFONTW& logFont);
    Font(Font&& other) noexcept;
    Font& operator=(Font&& other) noexcept;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    ~Font();

    HFONT handle() const { return m_font; }
    operator HFONT() const { return m_font; }
    // The handle itself, for a selection that the caller keeps.
    HFONT& handleRef() { return m_font; }

private:
    void reset();

    HFONT m_font = nullptr;
};

}  // namespace cegui
