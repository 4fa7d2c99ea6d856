#include "platform/user/ScreenSnapshots.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "platform/user/Screen.h"

namespace platform::user {

namespace {

// The handler may only do async-signal-safe work: it writes one byte to the pipe that the
// snapshot thread reads.
std::atomic<int> g_writeEnd{-1};

void onSignal(int) {
    const int fd = g_writeEnd.load();
    if (fd >= 0) {
        const char request = 's';
        [[maybe_unused]] auto written = ::write(fd, &request, 1);
    }
}

}  // namespace

ScreenSnapshots::ScreenSnapshots(std::string path, int signal) : m_path(std::move(path)), m_signal(signal) {
    if (::pipe2(m_pipe, O_CLOEXEC) != 0) return;
    g_writeEnd = m_pipe[1];
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(m_signal, &action, nullptr);
    m_thread = std::thread([this] {
        char request = 0;
        while (::read(m_pipe[0], &request, 1) == 1 && request == 's') save();
    });
}

ScreenSnapshots::~ScreenSnapshots() {
    if (m_pipe[1] < 0) return;
    signal(m_signal, SIG_IGN);
    g_writeEnd = -1;
    const char stop = 'q';
    [[maybe_unused]] auto written = ::write(m_pipe[1], &stop, 1);
    m_thread.join();
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

bool ScreenSnapshots::save() const { return Screen::instance().savePng(m_path); }

}  // namespace platform::user
