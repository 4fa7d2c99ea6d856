#pragma once
// Saves the screen as a PNG file each time the process receives a signal (SIGUSR2 by default), so
// that people and tests can look at a running program's display. Requests that arrive while a
// save is under way are merged: a burst of signals gives one more picture, and the signal handler
// never waits for the saving thread.

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace platform::user {

class ScreenSnapshots {
public:
    // Receives one line for each request that saved nothing, with the reason.
    using Report = std::function<void(const std::string&)>;

    // With an empty `path` the signal is taken and ignored (with a report), rather than ending
    // the process as it would by default.
    ScreenSnapshots(std::string path, int signal, Report report = {});
    ~ScreenSnapshots();
    ScreenSnapshots(const ScreenSnapshots&) = delete;
    ScreenSnapshots& operator=(const ScreenSnapshots&) = delete;

    // Saves now; false (after a report) when the file cannot be written.
    bool save() const;

private:
    void serve();

    std::string m_path;
    int m_signal;
    Report m_report;
    int m_wakeFd = -1;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

}  // namespace platform::user
