#pragma once
// Drawing that several elements share, so that they look alike: the paging arrows beside a list
// or a settings pane that has more columns or pages than it shows, and a text cell that the
// selection shows with its colours swapped.

#include <string>

#include "meter/ui/cegui/Icon.h"
#include "platform/gdi/Gdi.h"

namespace Ui {

// The narrow triangles pointing left (icon 123) and right (icon 122). Both widths are reserved
// whether or not an arrow shows, so the content does not move when paging starts.
class PagingArrows {
public:
    PagingArrows();

    SIZE leftSize() const { return m_leftSize; }
    SIZE rightSize() const { return m_rightSize; }
    int reservedWidth() const { return m_leftSize.cx + m_rightSize.cx; }

    // The left arrow at `area`'s left edge when there is more to the left, the right arrow at its
    // right edge when there is more to the right, each centred vertically on `area`.
    void draw(HDC dc, const RECT& area, bool earlier, bool later, COLORREF colour) const;

private:
    cegui::Icon m_left;
    cegui::Icon m_right;
    SIZE m_leftSize;
    SIZE m_rightSize;
};

// The text at `at` in `cell`, the cell filled and the text clipped to it: in `fore` on `back`,
// or the other way round when `selected`.
void drawTextCell(HDC dc, const std::wstring& text, POINT at, const RECT& cell, bool selected,
                  COLORREF fore, COLORREF back);

}  // namespace Ui
