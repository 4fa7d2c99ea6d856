/*
 * Sets the brush origin through one checked helper, which hands back the origin it replaced; the
 * destructor passes null because nothing needs keeping then.
 */
#include "meter/ui/cegui/BrushOriginScope.h"

#include "meter/core/FatalCheck.h"

namespace cegui {

BrushOriginScope::BrushOriginScope(HDC dc, POINT origin) : m_dc(dc) { set(origin, &m_previous); }

BrushOriginScope::~BrushOriginScope() { set(m_previous, nullptr); }

void BrushOriginScope::set(POINT origin, POINT* prevOrigin) {
    checkWin32Result(SetBrushOrgEx(m_dc, origin.x, origin.y, prevOrigin),
                     "SetBrushOrgEx(m_dc, origin.x, origin.y, &prevOrigin)", "dcOrigin", __LINE__);
}

}  // namespace cegui
