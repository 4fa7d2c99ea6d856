#pragma once
// Turns Ctrl-C (SIGINT), SIGTERM and SIGHUP into one callback, on a thread of its own, so that the
// program can end in order. Construct it before any other thread: the signals are blocked in the
// constructing thread, and every thread created afterwards inherits that.
//
// The watch ends through an event of its own, never through a signal: a signal that anyone can
// send must not be able to end it and leave the program deaf to the stop signals.

#include <functional>
#include <thread>

class StopSignals {
public:
    explicit StopSignals(std::function<void()> onStop);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    void watch();

    std::function<void()> m_onStop;
    int m_signalFd = -1;
    int m_quitFd = -1;
    std::thread m_thread;
};
