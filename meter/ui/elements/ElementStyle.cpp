/*
 * Icons are loaded and measured when a PagingArrows is built, and drawing reuses those stored
 * sizes; a text cell is painted in one call, after its two colours have been selected.
 */
#include "meter/ui/elements/ElementStyle.h"

#include "meter/ui/cegui/IconInfo.h"
#include "meter/ui/cegui/ScopedDcSetting.h"
#include "meter/ui/cegui/dcText.h"

namespace Ui {

namespace {

constexpr unsigned leftArrowIcon = 123;
constexpr unsigned rightArrowIcon = 122;

}  // namespace

// The sizes are measured from the icons, so the icon members must stay declared before them.
PagingArrows::PagingArrows()
    : m_left(leftArrowIcon, SIZE{0, 0}),
      m_right(rightArrowIcon, SIZE{0, 0}),
      m_leftSize(cegui::IconSize(m_left)),
      m_rightSize(cegui::IconSize(m_right)) {}

void PagingArrows::draw(HDC dc, const RECT& area, bool earlier, bool later, COLORREF colour) const {
    const LONG middle = area.top + (area.bottom - area.top) / 2;
    if (earlier)
        cegui::drawIcon(dc, area.left, middle - m_leftSize.cy / 2, m_left, colour);
    if (later)
        cegui::drawIcon(dc, area.right - m_rightSize.cx, middle - m_rightSize.cy / 2, m_right,
                        colour);
}

void drawTextCell(HDC dc, const std::wstring& text, POINT at, const RECT& cell, bool selected,
                  COLORREF fore, COLORREF back) {
    cegui::ScopedTextColor textColour(dc, selected ? back : fore);
    cegui::ScopedBkColor backColour(dc, selected ? fore : back);
    // ETO_OPAQUE fills the cell with the current background colour, so both colours have to be set
    // before this call.
    cegui::drawText(dc, text, at, ETO_OPAQUE | ETO_CLIPPED, cell);
}

}  // namespace Ui
