#pragma once
// The keys a host presses with "SK": the host's key numbers 0 to 9 and the virtual keys that the
// display module maps back to the meter's keys. The host numbers the keys as the keypad does (the
// arrows Right, Left, Up, Down, unlike the display's own key order), so that "KP" shows the key
// "SK" n presses as bit n.

#include <optional>

#include "platform/kernel/WinTypes.h"

namespace HostKeys {

// The virtual key of host key `index`, none outside 0 to 9.
std::optional<WORD> virtualKey(int index);

// Presses and releases the key in one SendInput call (key down, then key up), as the keypad
// would; the display thread handles it like a real press. False when the input went nowhere.
bool simulateKey(WORD virtualKey);

}  // namespace HostKeys
