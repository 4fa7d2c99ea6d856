#pragma once
// The board's ten keys as its keypad driver reports them: bit n of the key word (BSP_ReadKeys) is
// key n in the numbering the host presses keys by ("SK" n): 0 to 3 the soft keys, then Right,
// Left, Up, Down, Enter and Power. The driver sends the virtual key of the same index.

#include <array>

#include "platform/kernel/WinTypes.h"

namespace board {

// F5, F8, F9, F10, Right, Left, Up, Down, Return and F4, by key.
constexpr std::array<WORD, 10> keypadVirtualKeys{0x74, 0x77, 0x78, 0x79, 0x27,
                                                 0x25, 0x26, 0x28, 0x0D, 0x73};

}  // namespace board
