#include "meter/app/StopSignals.h"

#include <pthread.h>
#include <signal.h>

namespace {

sigset_t stopSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) {
        sigaddset(&set, signal);
    }
    return set;
}

}  // namespace

StopSignals::StopSignals(std::function<void()> onStop) : m_onStop(std::move(onStop)) {
    sigset_t set = stopSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    m_thread = std::thread([this, set] {
        for (;;) {
            int signal = 0;
            sigwait(&set, &signal);
            if (signal == SIGUSR1) {
                return;  // the owner ends the watch
            }
            m_onStop();
        }
    });
}

StopSignals::~StopSignals() {
    pthread_kill(m_thread.native_handle(), SIGUSR1);
    m_thread.join();
}
