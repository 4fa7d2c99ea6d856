#pragma once
// A window on the host's desktop that shows the screen, scaled, and turns ten keys of the host's
// keyboard into the meter's keys: F5, F8, F9 and F10 the soft keys, the arrows, Enter, and F4 for
// Power. Keys go to the window layer as key input (see Windows.h). It runs on a thread of its own.
// It shows the display as bright as the device's backlight would: the owner says how bright, as a
// factor from 0 to 1 (snapshots of the screen are never dimmed).
//
// The window itself lives in the library libVeltrixSdl.so (sdl/SdlWindow.h), loaded from the
// program's own folder when a window is opened, so that a program without a window never loads
// the desktop's window and sound libraries. The library stays loaded for the rest of the process.

#include <functional>
#include <memory>
#include <string>

namespace platform::user {

class WindowBackend;

class SdlDisplay {
public:
    // `onClose` runs on the display's thread when the host window is closed; `brightness`, when
    // given, is asked often and may change at any time (full brightness without it).
    SdlDisplay(int scale, std::function<void()> onClose, std::function<double()> brightness = {});
    ~SdlDisplay();
    SdlDisplay(const SdlDisplay&) = delete;
    SdlDisplay& operator=(const SdlDisplay&) = delete;

    // False when no window could be opened (no display, or no window library), with the reason in
    // `error`.
    bool open(std::string& error);

    // Whether a host display can be expected (DISPLAY or WAYLAND_DISPLAY is set).
    static bool displayAvailable();

    // The library's name for LoadLibraryW, and its file.
    static constexpr const wchar_t* libraryName = L"VeltrixSdl.dll";

private:
    class Feed;

    int m_scale;
    std::unique_ptr<Feed> m_feed;
    std::unique_ptr<WindowBackend> m_window;  // goes before the feed it reads
};

}  // namespace platform::user
