#include "meter/hostlink/HostKeys.h"

#include <array>

#include "board/Keypad.h"
#include "platform/user/Windows.h"

namespace HostKeys {

std::optional<WORD> virtualKey(int index) {
    // The host numbers the keys as the keypad does: "SK" n presses the key whose bit n "KP" shows.
    const auto& keys = board::keypadVirtualKeys;
    if (index < 0 || index >= static_cast<int>(keys.size())) {
        return std::nullopt;
    }
    return keys[static_cast<std::size_t>(index)];
}

bool simulateKey(WORD virtualKey) {
    std::array<INPUT, 2> inputs{};
    for (INPUT& input : inputs) {
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = virtualKey;
    }
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) ==
           inputs.size();
}

}  // namespace HostKeys
