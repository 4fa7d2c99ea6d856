#pragma once
// The module instance handle: set once at start-up, before any other thread exists; every
// resource load (strings, bitmaps, icons) names it.

#include "platform/kernel/WinTypes.h"

void setInstanceHandle(HINSTANCE instance);
HINSTANCE instance();
