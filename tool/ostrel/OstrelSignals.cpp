/*
 * Reads the blocked stop signals from a signalfd on a polling thread and runs the callback there;
 * the destructor wakes that thread through an eventfd. StopRelay holds the target such a callback
 * can pass stops to, and counts them while there is none.
 */
#include "tool/ostrel/OstrelSignals.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

void OstrelSignals::HoldBack(int, char**, char**) {
    std::uint64_t mask = 0;
    // Signal n is bit n - 1: SIGHUP 1, SIGINT 2 and SIGTERM 15 give 0x4003.
    for (const int signal : stopSignals) mask |= std::uint64_t{1} << (signal - 1);
    ::syscall(SYS_rt_sigprocmask, SIG_BLOCK, &mask, nullptr, sizeof mask);
}

OstrelSignals::OstrelSignals(std::function<void()> onStop) {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : stopSignals) sigaddset(&signals, signal);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    m_signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC);
    m_thread = std::thread([this, onStop = std::move(onStop)] {
        for (;;) {
            pollfd fds[2] = {{m_signalFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Looked at before the signals, so a stop still pending at destruction is not
            // delivered.
            if (fds[1].revents != 0) return;
            signalfd_siginfo info{};
            if (::read(m_signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                onStop();
            }
        }
    });
}

OstrelSignals::~OstrelSignals() {
    const std::uint64_t one = 1;
    (void)!::write(m_wakeFd, &one, sizeof one);
    // Joined before the closes, as the thread still polls both descriptors.
    m_thread.join();
    ::close(m_wakeFd);
    ::close(m_signalFd);
}

void StopRelay::Stop() {
    std::lock_guard lock(m_mutex);
    if (m_target) {
        // Runs under the lock, so Detach waits for it to return; the target must not call this
        // relay.
        m_target();
    } else {
        ++m_kept;
    }
}

void StopRelay::Attach(std::function<void()> target) {
    std::lock_guard lock(m_mutex);
    m_target = std::move(target);
    for (; m_kept > 0; --m_kept) m_target();
}

void StopRelay::Detach() {
    std::lock_guard lock(m_mutex);
    m_target = nullptr;
}
