#pragma once
// A window on the host's desktop that shows the screen, scaled, and turns ten keys of the host's
// keyboard into the meter's keys: F5, F8, F9 and F10 the soft keys, the arrows, Enter, and F4 for
// Power. Keys go to the window layer as key input (see Windows.h). It runs on a thread of its own.
// It shows the display as bright as the device's backlight would: the owner says how bright, as a
// factor from 0 to 1 (snapshots of the screen are never dimmed).

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace platform::user {

class SdlDisplay {
public:
    // `onClose` runs on the display's thread when the host window is closed; `brightness`, when
    // given, is asked often and may change at any time (full brightness without it).
    SdlDisplay(int scale, std::function<void()> onClose, std::function<double()> brightness = {});
    ~SdlDisplay();
    SdlDisplay(const SdlDisplay&) = delete;
    SdlDisplay& operator=(const SdlDisplay&) = delete;

    // False when no window could be opened (no display), with SDL's reason in `error`.
    bool open(std::string& error);

    // Whether a host display can be expected (DISPLAY or WAYLAND_DISPLAY is set).
    static bool displayAvailable();

private:
    void run();

    int m_scale;
    std::function<void()> m_onClose;
    std::function<double()> m_brightness;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_state{0};  // 0 starting, 1 running, -1 failed
    std::string m_error;         // why it failed; written before m_state turns -1
    std::thread m_thread;
};

}  // namespace platform::user
