#pragma once
// Checked viewport origin calls (unit "dcOrigin").

#include "platform/gdi/Gdi.h"

namespace cegui {

// Returns the previous origin.
POINT setViewportOrigin(HDC dc, POINT origin);
POINT viewportOrigin(HDC dc);

}  // namespace cegui
