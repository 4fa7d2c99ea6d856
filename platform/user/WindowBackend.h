#pragma once
// What the program and a window library loaded at run time (SdlDisplay) see of each other. The
// library links against its window system and nothing of ours: the screen, the brightness and
// the key input reach it through a WindowFeed, and it hands back a WindowBackend. Everything
// here is inline or pure virtual, so both sides agree without sharing any code.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel/WinTypes.h"

namespace platform::user {

// Called on the window's own thread.
class WindowFeed {
public:
    virtual ~WindowFeed() = default;
    // Grows whenever the screen changes.
    virtual std::uint64_t changeCount() = 0;
    // The screen's pixels (COLORREF values), row by row from the top.
    virtual std::vector<std::uint32_t> pixels() = 0;
    // How bright to show the screen, from 0 to 1.
    virtual double brightness() = 0;
    // One of the meter's ten keys (a virtual-key code) went down or up.
    virtual void key(WORD virtualKey, bool down) = 0;
    // The user closed the window.
    virtual void closed() = 0;
};

// A window that shows the screen, scaled, on a thread of its own; destroying it closes it.
class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    // False when no window could be opened, with the window system's reason in `error`.
    virtual bool open(std::string& error) = 0;
};

// The one entry point of a window library: a new window of `scale` times the screen's size fed
// by `feed`, which outlives it.
using CreateWindowBackendProc = WindowBackend* (*)(int scale, WindowFeed* feed);
constexpr const char* createWindowBackendEntry = "createWindowBackend";

}  // namespace platform::user
