#pragma once
// The meter's ten keys. Key indexes are shared by the display module, the layouts and the
// elements: 0 to 3 the soft keys, then Up, Down, Left, Right, Enter and Power. A key mask has bit n
// set for key index n. The names are those of the script document's "Keys" tables; the virtual
// keys are those the keypad driver sends.

#include <array>
#include <optional>
#include <string_view>

#include "platform/kernel/WinTypes.h"

namespace Ui {

constexpr int keyCount = 10;

enum KeyIndex : int {
    softKey1 = 0,
    softKey2 = 1,
    softKey3 = 2,
    softKey4 = 3,
    keyUp = 4,
    keyDown = 5,
    keyLeft = 6,
    keyRight = 7,
    keyEnter = 8,
    keyPower = 9,
};

constexpr std::array<std::wstring_view, keyCount> keyNames{
    L"SoftKey1", L"SoftKey2", L"SoftKey3", L"SoftKey4", L"Up",
    L"Down",     L"Left",     L"Right",    L"Enter",    L"Power",
};

// F5, F8, F9, F10, Up, Down, Left, Right, Return and F4, by key index (the keypad numbers the
// arrows in another order, board::keypadVirtualKeys).
constexpr std::array<WORD, keyCount> keyVirtualKeys{0x74, 0x77, 0x78, 0x79, 0x26,
                                                     0x28, 0x25, 0x27, 0x0D, 0x73};

// The index of an exactly equal name.
std::optional<int> keyIndexFromName(std::wstring_view name);
// The index of a virtual key of the table (searched from its first pair); false for other codes.
bool keyIndexFromVirtualKey(WPARAM code, int& keyIndex);

}  // namespace Ui
