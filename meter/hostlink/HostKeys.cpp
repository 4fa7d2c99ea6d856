#include "meter/hostlink/HostKeys.h"

#include <array>

#include "platform/user/Windows.h"

namespace HostKeys {

namespace {

constexpr std::array<WORD, 10> keyTable = {
    VK_F5,      // 0 soft key 1
    VK_F8,      // 1 soft key 2
    VK_F9,      // 2 soft key 3
    VK_F10,     // 3 soft key 4
    VK_RIGHT,   // 4
    VK_LEFT,    // 5
    VK_UP,      // 6
    VK_DOWN,    // 7
    VK_RETURN,  // 8 Enter
    VK_F4,      // 9 Power
};

}  // namespace

std::optional<WORD> virtualKey(int index) {
    if (index < 0 || index >= static_cast<int>(keyTable.size())) {
        return std::nullopt;
    }
    return keyTable[static_cast<std::size_t>(index)];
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
