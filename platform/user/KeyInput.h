#pragma once
// Key events into the window layer: what SendInput and the display backends deliver.

#include "platform/user/Windows.h"

namespace platform::user {

// Posts WM_KEYDOWN or WM_KEYUP for the virtual key to the topmost visible window's thread; false
// when no window is there to take it.
bool postKey(WORD virtualKey, bool down);

}  // namespace platform::user

// Bit 15 set while the key is down, whatever pressed it (SendInput or a display backend); the
// other bits are 0.
short GetAsyncKeyState(int virtualKey);
