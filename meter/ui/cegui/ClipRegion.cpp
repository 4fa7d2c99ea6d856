/*
 * Keeps a copy of the clip region, then narrows the clipping; further apply calls add to the
 * narrowing.
 */
#include "meter/ui/cegui/ClipRegion.h"

namespace cegui {

ClipRegion::ClipRegion(HDC dc, const RECT& rect, bool exclude) : m_dc(dc) {
    m_saved = CreateRectRgn(0, 0, 0, 0);
    if (GetClipRgn(m_dc, m_saved) != 1) {
        DeleteObject(m_saved);
        m_saved = nullptr;
    }
    apply(rect, exclude);
}

ClipRegion::~ClipRegion() {
    // A null region removes the clipping altogether. SelectClipRgn works on a copy, so the saved
    // region is still ours to delete.
    SelectClipRgn(m_dc, m_saved);
    if (m_saved) DeleteObject(m_saved);
}

void ClipRegion::apply(const RECT& rect, bool exclude) {
    if (exclude) {
        ExcludeClipRect(m_dc, rect.left, rect.top, rect.right, rect.bottom);
    } else {
        IntersectClipRect(m_dc, rect.left, rect.top, rect.right, rect.bottom);
    }
}

}  // namespace cegui
