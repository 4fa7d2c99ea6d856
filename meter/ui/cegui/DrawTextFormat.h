#pragma once
// The DrawText flag word (alignment and word-break flags) as the display elements keep it. A type
// of its own rather than a plain UINT: the script context tells its property types apart by their
// C++ types, and a "TextFormat" property must not be the same type as a "Color" one.

#include "platform/kernel/WinTypes.h"

namespace cegui {

enum DrawTextFormat : UINT {};

}  // namespace cegui
