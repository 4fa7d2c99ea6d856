#pragma once
// Saves the screen as a PNG file each time the process receives a signal (SIGUSR2 by default), so
// that people and tests can look at a running program's display.

#include <string>
#include <thread>

namespace platform::user {

class ScreenSnapshots {
public:
    ScreenSnapshots(std::string path, int signal);
    ~ScreenSnapshots();
    ScreenSnapshots(const ScreenSnapshots&) = delete;
    ScreenSnapshots& operator=(const ScreenSnapshots&) = delete;

    // Saves now; false when the file cannot be written.
    bool save() const;

private:
    std::string m_path;
    int m_signal;
    int m_pipe[2] = {-1, -1};
    std::thread m_thread;
};

}  // namespace platform::user
