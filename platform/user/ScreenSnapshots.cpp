#include "platform/user/ScreenSnapshots.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/user/Screen.h"

namespace platform::user {

namespace {

// The handler may only do async-signal-safe work: it counts the request and wakes the snapshot
// thread through an eventfd, whose counter adds up a burst instead of filling a buffer; the write
// never blocks.
std::atomic<int> g_wakeFd{-1};
std::atomic<std::uint64_t> g_requests{0};

void onSignal(int) {
    const int saved = errno;
    g_requests.fetch_add(1);
    const int fd = g_wakeFd.load();
    if (fd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(fd, &one, sizeof one);
    }
    errno = saved;
}

void wake(int fd) {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(fd, &one, sizeof one);
}

}  // namespace

ScreenSnapshots::ScreenSnapshots(std::string path, int signal, Report report)
    : m_path(std::move(path)), m_signal(signal), m_report(std::move(report)) {
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0)
        return;
    g_requests = 0;
    g_wakeFd = m_wakeFd;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(m_signal, &action, nullptr);
    m_thread = std::thread([this] { serve(); });
}

ScreenSnapshots::~ScreenSnapshots() {
    if (m_wakeFd < 0)
        return;
    ::signal(m_signal, SIG_IGN);
    g_wakeFd = -1;
    m_stopping = true;
    wake(m_wakeFd);
    m_thread.join();
    ::close(m_wakeFd);
}

void ScreenSnapshots::serve() {
    pollfd fd{m_wakeFd, POLLIN, 0};
    for (;;) {
        ::poll(&fd, 1, -1);
        std::uint64_t count = 0;
        [[maybe_unused]] auto got = ::read(m_wakeFd, &count, sizeof count);
        // Every request counted so far is answered by this one picture.
        if (g_requests.exchange(0) > 0) {
            if (m_path.empty()) {
                if (m_report)
                    m_report(std::string("SIG") + ::sigabbrev_np(m_signal) +
                             " ignored: no snapshot file was given");
            } else {
                save();
            }
        }
        if (m_stopping)
            return;
    }
}

bool ScreenSnapshots::save() const {
    std::string error;
    if (Screen::instance().savePng(m_path, &error))
        return true;
    if (m_report)
        m_report("cannot save the screen to " + m_path + ": " + error);
    return false;
}

}  // namespace platform::user
