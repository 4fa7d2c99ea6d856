#pragma once
// Turns Ctrl-C (SIGINT), SIGTERM and SIGHUP into one callback, on a thread of its own, so that the
// program can end in order. Construct it before any other thread: the signals are blocked in the
// constructing thread, and every thread created afterwards inherits that.

#include <functional>
#include <thread>

class StopSignals {
public:
    explicit StopSignals(std::function<void()> onStop);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    std::function<void()> m_onStop;
    std::thread m_thread;
};
