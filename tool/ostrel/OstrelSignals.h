#pragma once
// Ctrl-C (SIGINT), SIGTERM and SIGHUP become one callback on a thread of their own, so that the
// tool can close in order. Construct it before any other thread: the signals are blocked in the
// constructing thread and every thread created afterwards inherits that.

#include <csignal>
#include <functional>
#include <mutex>
#include <thread>

class OstrelSignals {
public:
    // Held back from the program's first instruction on (HoldBack, run before the sanitizer
    // runtime and the static constructors, which take a while): until the callback's thread reads
    // them, each would end the tool by the system's default action.
    static constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};
    // For the executable's pre-initialisation array: blocks the stop signals with a raw system
    // call, since not even the C library's wrappers may be taken for granted that early.
    static void HoldBack(int, char**, char**);

    explicit OstrelSignals(std::function<void()> onStop);
    ~OstrelSignals();
    OstrelSignals(const OstrelSignals&) = delete;
    OstrelSignals& operator=(const OstrelSignals&) = delete;

private:
    int m_signalFd;
    int m_wakeFd;
    std::thread m_thread;
};

// Hands each stop to the running application. A stop that comes while the tool still starts (the
// window that ends it does not exist yet) is kept and handed over once the application runs, so
// that no stop signal is lost.
class StopRelay {
public:
    // Called on the signal thread.
    void Stop();
    // From now on stops go to `target`; the ones kept go to it at once, each once.
    void Attach(std::function<void()> target);
    // Stops from now on are kept again.
    void Detach();

private:
    std::mutex m_mutex;
    std::function<void()> m_target;
    int m_kept = 0;
};
