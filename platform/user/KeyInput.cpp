/*
 * Turns key presses and releases into window messages and keeps the down state of 256 virtual keys
 * behind one lock. SendInput feeds postKey, which updates the state first and then posts to the
 * topmost visible window's queue; GetAsyncKeyState reads the same state.
 */
#include "platform/user/KeyInput.h"

#include <array>
#include <mutex>

#include "platform/kernel/Clock.h"
#include "platform/user/WindowManager.h"

namespace platform::user {

namespace {
std::mutex g_lock;
std::array<bool, 256> g_down{};
}  // namespace

bool postKey(WORD virtualKey, bool down) {
    // The old state is read and replaced in one locked step, and the change stands even when no
    // window takes the message.
    bool wasDown;
    {
        std::lock_guard lock(g_lock);
        wasDown = g_down[virtualKey & 0xFF];
        g_down[virtualKey & 0xFF] = down;
    }
    auto window = WindowManager::instance().topmostVisible();
    if (!window) return false;
    LPARAM lParam = 1;  // repeat count
    // Releasing a held key gives 0xC0000001: repeat count 1, bit 30 for "was down", bit 31 for the
    // release.
    if (wasDown) lParam |= LPARAM(1) << 30;
    if (!down) lParam |= LPARAM(1) << 31;
    window->queue->post(MSG{window->handle(), down ? WM_KEYDOWN : WM_KEYUP, virtualKey, lParam,
                            static_cast<DWORD>(kernel::clockSource().nowMs()), {0, 0}});
    return true;
}

}  // namespace platform::user

UINT SendInput(UINT count, LPINPUT inputs, int size) {
    if (!inputs || size != static_cast<int>(sizeof(INPUT))) return 0;
    UINT delivered = 0;
    for (UINT i = 0; i < count; ++i) {
        if (inputs[i].type != INPUT_KEYBOARD) continue;
        // A key that finds no window is left out of the returned count.
        if (platform::user::postKey(inputs[i].ki.wVk, (inputs[i].ki.dwFlags & KEYEVENTF_KEYUP) == 0)) ++delivered;
    }
    return delivered;
}

short GetAsyncKeyState(int virtualKey) {
    std::lock_guard lock(platform::user::g_lock);
    return platform::user::g_down[static_cast<std::size_t>(virtualKey) & 0xFF]
               ? static_cast<short>(0x8000)
               : short{0};
}
