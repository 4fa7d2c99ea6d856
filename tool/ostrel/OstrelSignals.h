#pragma once
// Ctrl-C (SIGINT), SIGTERM and SIGHUP become one callback on a thread of their own, so that the
// tool can close in order. Construct it before any other thread: the signals are blocked in the
// constructing thread and every thread created afterwards inherits that.

#include <functional>
#include <thread>

class OstrelSignals {
public:
    explicit OstrelSignals(std::function<void()> onStop);
    ~OstrelSignals();
    OstrelSignals(const OstrelSignals&) = delete;
    OstrelSignals& operator=(const OstrelSignals&) = delete;

private:
    int m_signalFd;
    int m_wakeFd;
    std::thread m_thread;
};
