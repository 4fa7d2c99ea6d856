/*
 * Saves the viewport origin once, at construction, so the destructor undoes any number of moves
 * together.
 */
#include "meter/ui/cegui/ViewportOriginScope.h"

#include "meter/ui/cegui/dcOrigin.h"

namespace cegui {

ViewportOriginScope::ViewportOriginScope(HDC dc, int x, int y, bool absolute) : m_dc(dc), m_saved(viewportOrigin(dc)) {
    move(x, y, absolute);
}

ViewportOriginScope::~ViewportOriginScope() { setViewportOrigin(m_dc, m_saved); }

void ViewportOriginScope::move(int x, int y, bool absolute) {
    POINT target{x, y};
    // Relative moves add up: from (10, 20), move(5, 5) gives (15, 25).
    if (!absolute) {
        POINT current = viewportOrigin(m_dc);
        target = {current.x + x, current.y + y};
    }
    setViewportOrigin(m_dc, target);
}

}  // namespace cegui
