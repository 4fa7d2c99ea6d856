/*
 * Blocks the stop signals and reads them from a descriptor on a watch thread, which runs the
 * callback after each one read. The destructor wakes the same poll through a second descriptor,
 * and joins the thread before closing what it uses.
 */
#include "meter/app/StopSignals.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace {

sigset_t stopSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&set, signal);
    }
    return set;
}

}  // namespace

StopSignals::StopSignals(std::function<void()> onStop) : m_onStop(std::move(onStop)) {
    sigset_t set = stopSet();
    // Must come first: a signal left unblocked would take its default action instead of waiting in
    // the descriptor.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    m_signalFd = signalfd(-1, &set, SFD_CLOEXEC);
    m_quitFd = eventfd(0, EFD_CLOEXEC);
    if (m_signalFd < 0 || m_quitFd < 0) {
        // Saved before the closes, which may change errno.
        const int error = errno;
        if (m_signalFd >= 0)
            ::close(m_signalFd);
        if (m_quitFd >= 0)
            ::close(m_quitFd);
        throw std::system_error(error, std::generic_category(), "stop signals");
    }
    m_thread = std::thread([this] { watch(); });
}

StopSignals::~StopSignals() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(m_quitFd, &one, sizeof one);
    m_thread.join();
    ::close(m_signalFd);
    ::close(m_quitFd);
}

void StopSignals::watch() {
    pollfd fds[] = {{m_signalFd, POLLIN, 0}, {m_quitFd, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            continue;  // interrupted
        }
        // Tested before the signal, so no callback starts once the quit event is seen.
        if (fds[1].revents != 0) {
            return;  // the owner ends the watch
        }
        signalfd_siginfo info{};
        if (::read(m_signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            m_onStop();
        }
    }
}
