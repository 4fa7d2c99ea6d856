#pragma once
// The SDL2 window of the display: the screen at `scale` times its size, as bright as the feed
// says, and ten keys of the host's keyboard as the meter's keys: F5, F8, F9 and F10 the soft keys,
// the arrows, Enter, and F4 for Power. SDL wants its window served by the thread that made it, so
// the window runs on a thread of its own from open() to destruction. Built into a library of its
// own (libVeltrixSdl.so), which only a program that asks for a window loads.

#include <atomic>
#include <string>
#include <thread>

#include "platform/user/WindowBackend.h"

namespace platform::user {

class SdlWindow : public WindowBackend {
public:
    SdlWindow(int scale, WindowFeed& feed) : m_scale(scale), m_feed(feed) {}
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    bool open(std::string& error) override;

private:
    void run();

    const int m_scale;
    WindowFeed& m_feed;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_state{0};  // 0 starting, 1 running, -1 failed
    std::string m_error;          // why it failed; written before m_state turns -1
    std::thread m_thread;
};

}  // namespace platform::user
