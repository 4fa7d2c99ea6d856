#pragma once
// The DrawText flag word (alignment and word-break flags) as the display elements keep it.

#include "platform/kernel/WinTypes.h"

namespace cegui {

enum DrawTextFormat : UINT {};

}  // namespace cegui
