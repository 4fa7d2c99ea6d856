/*
 * Swaps an object into a DC and undoes that on release; selecting again releases first.
 */
#include "meter/ui/cegui/SelectedObject.h"

namespace cegui {

void SelectedObject::select(HGDIOBJ object, bool notOwned) {
    release();
    m_previous = SelectObject(m_dc, object);
    if (!notOwned) m_owned = object;
}

void SelectedObject::release() {
    if (m_previous) {
        SelectObject(m_dc, m_previous);
        m_previous = nullptr;
    }
    // Deleted after deselection, since GDI objects must not be deleted while selected.
    if (m_owned) {
        DeleteObject(m_owned);
        m_owned = nullptr;
    }
}

}  // namespace cegui
