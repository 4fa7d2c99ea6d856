/*
 * Wraps the viewport origin calls so that a failed one is reported with its call text; setting
 * hands back the earlier origin, which a caller needs to restore it.
 */
#include "meter/ui/cegui/dcOrigin.h"

#include "meter/core/FatalCheck.h"

namespace cegui {

POINT setViewportOrigin(HDC dc, POINT origin) {
    POINT oldOrigin{};
    checkWin32Result(SetViewportOrgEx(dc, origin.x, origin.y, &oldOrigin),
                     "SetViewportOrgEx(dc, origin.x, origin.y, &oldOrigin)", "dcOrigin", __LINE__);
    return oldOrigin;
}

POINT viewportOrigin(HDC dc) {
    POINT result{};
    checkWin32Result(GetViewportOrgEx(dc, &result), "GetViewportOrgEx(dc, &result)", "dcOrigin", __LINE__);
    return result;
}

}  // namespace cegui
