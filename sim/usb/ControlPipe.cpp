/*
 * Turns bytes arriving on a FIFO into lines for a callback. A static factory does all that can
 * fail, then the constructor starts a thread that sleeps in poll on the FIFO and on an eventfd.
 * What is read collects in a pending line until a newline hands it over. The destructor signals
 * the eventfd and joins the thread before it closes either descriptor.
 */
#include "sim/usb/ControlPipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace sim::usb {

std::unique_ptr<ControlPipe> ControlPipe::open(const std::filesystem::path& path,
                                               LineHandler handler, std::string& error) {
    struct stat status {};
    // lstat does not follow links, so a symbolic link is refused even when it points to a pipe.
    if (::lstat(path.c_str(), &status) == 0) {
        if (!S_ISFIFO(status.st_mode)) {
            error = path.string() + " is there and is not a named pipe: it is left alone";
            return nullptr;
        }
    } else if (::mkfifo(path.c_str(), 0600) != 0) {
        error = "cannot make " + path.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    // Read and write: the pipe never reads as ended while no writer has it open.
    const int pipe = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (pipe < 0) {
        error = "cannot open " + path.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC);
    if (wake < 0) {
        error = std::string("cannot wait for ") + path.string() + ": " + std::strerror(errno);
        ::close(pipe);
        return nullptr;
    }
    return std::unique_ptr<ControlPipe>(new ControlPipe(path, pipe, wake, std::move(handler)));
}

ControlPipe::ControlPipe(std::filesystem::path path, int pipe, int wake, LineHandler handler)
    : m_path(std::move(path)), m_pipe(pipe), m_wake(wake), m_handler(std::move(handler)) {
    // Started in the body, when the descriptors, the handler and the pending line that run() uses
    // are already set.
    m_thread = std::thread([this] { run(); });
}

ControlPipe::~ControlPipe() {
    const std::uint64_t one = 1;
    (void)!::write(m_wake, &one, sizeof one);
    // Joining first keeps the thread from polling closed descriptors. It also waits for a callback
    // in progress, so the handler must not destroy this object.
    m_thread.join();
    ::close(m_wake);
    ::close(m_pipe);
    std::error_code ignored;
    std::filesystem::remove(m_path, ignored);
}

void ControlPipe::run() {
    char buffer[1024];
    for (;;) {
        pollfd fds[2] = {{m_pipe, POLLIN, 0}, {m_wake, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The wake-up is looked at before the pipe, so lines still unread when the object goes are
        // dropped.
        if (fds[1].revents != 0)
            return;
        const ssize_t got = ::read(m_pipe, buffer, sizeof buffer);
        if (got > 0)
            take(buffer, static_cast<std::size_t>(got));
    }
}

void ControlPipe::take(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const char c = bytes[i];
        if (c != '\n') {
            // Growth stops at 257 bytes; the rest of an overlong line is discarded up to its
            // newline.
            if (m_pending.size() <= maxLine)
                m_pending.push_back(c);
            continue;
        }
        // A cut line keeps a '\r' that happens to be its 257th byte: removing it would leave 256
        // bytes, which looks like a line of allowed length.
        if (m_pending.size() <= maxLine && !m_pending.empty() && m_pending.back() == '\r')
            m_pending.pop_back();
        m_handler(m_pending);
        m_pending.clear();
    }
}

}  // namespace sim::usb
