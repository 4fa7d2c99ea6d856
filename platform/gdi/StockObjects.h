#pragma once
// The stock objects (GetStockObject) and the 1 x 1 monochrome bitmap a new memory DC holds.

#include "platform/gdi/Gdi.h"

namespace platform::gdi {

HBITMAP defaultBitmap();

}  // namespace platform::gdi
