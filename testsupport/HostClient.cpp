/*
 * Opens a packet socket or a raw terminal and reads from it against a deadline. Most reads go
 * through receive, which appends to m_pending; readUntil and readBytes cut their part from its
 * front and leave the rest, while readAvailable takes it all. Packet boundaries are lost in
 * m_pending, so a test that cares for them should not mix readPacket with the other reads.
 */
#include "testsupport/HostClient.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace testsupport {

namespace {

int msUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

std::unique_ptr<HostClient> HostClient::connectSocket(const std::filesystem::path& path,
                                                      std::string* error) {
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Taken before the close, which may change errno.
        if (error) *error = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<HostClient>(new HostClient(fd, true));
}

std::unique_ptr<HostClient> HostClient::openTerminal(const std::filesystem::path& path,
                                                     std::string* error) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios settings{};
    // tcgetattr also refuses a path that opens but is no terminal, such as a plain file.
    if (fd < 0 || ::tcgetattr(fd, &settings) != 0) {
        if (error) *error = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    ::cfmakeraw(&settings);
    ::tcsetattr(fd, TCSANOW, &settings);
    return std::unique_ptr<HostClient>(new HostClient(fd, false));
}

HostClient::~HostClient() { ::close(m_fd); }

bool HostClient::write(std::string_view bytes) {
    // One send makes one packet, so there is no loop here as there is for the terminal.
    // MSG_NOSIGNAL turns a closed peer into a false return instead of a SIGPIPE.
    if (m_socket) {
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

bool HostClient::receive(std::chrono::steady_clock::time_point deadline) {
    pollfd entry{m_fd, POLLIN, 0};
    if (::poll(&entry, 1, msUntil(deadline)) <= 0) return false;
    // On a packet socket recv discards the part of a packet that does not fit, so a smaller buffer
    // could lose bytes silently.
    char buffer[65536];
    const ssize_t got = m_socket ? ::recv(m_fd, buffer, sizeof buffer, 0)
                                 : ::read(m_fd, buffer, sizeof buffer);
    if (got <= 0) {
        // A socket's empty packet and its end read alike; only the end leaves it hung up.
        return got == 0 && m_socket && !(entry.revents & POLLHUP);
    }
    m_pending.append(buffer, static_cast<std::size_t>(got));
    return true;
}

std::optional<std::string> HostClient::readUntil(std::string_view end,
                                                 std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto at = m_pending.find(end);
        if (at != std::string::npos) {
            // With "OK\nER" pending and "\n" as the end, `at` is 2: "OK\n" is returned and "ER"
            // stays.
            std::string line = m_pending.substr(0, at + end.size());
            m_pending.erase(0, at + end.size());
            return line;
        }
        // What came so far stays in m_pending, so a later read can still complete it.
        if (!receive(deadline)) return std::nullopt;
    }
}

std::optional<std::string> HostClient::readBytes(std::size_t count, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (m_pending.size() < count) {
        if (!receive(deadline)) return std::nullopt;
    }
    std::string bytes = m_pending.substr(0, count);
    m_pending.erase(0, count);
    return bytes;
}

std::optional<std::string> HostClient::readPacket(std::chrono::milliseconds timeout) {
    // Bytes left by an earlier read come first, as one string even if several packets brought
    // them.
    if (!m_pending.empty()) {
        std::string rest;
        rest.swap(m_pending);
        return rest;
    }
    pollfd entry{m_fd, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    char buffer[65536];
    const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
    // An empty packet from an open peer is returned as an empty string, distinct from no packet.
    if (got < 0 || (got == 0 && (entry.revents & POLLHUP))) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(got));
}

std::string HostClient::readAvailable(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // On a port that stays open this lasts the whole time-out, however early the bytes came.
    while (receive(deadline)) {
    }
    std::string all;
    all.swap(m_pending);
    return all;
}

bool HostClient::waitForHangUp(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        pollfd entry{m_fd, POLLIN, 0};
        if (::poll(&entry, 1, msUntil(deadline)) <= 0) return false;
        char buffer[4096];
        const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            // Data sent before the hang-up is kept for later reads.
            m_pending.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        // Reached only when recv gave no data, so packets still queued are collected before the
        // hang-up is reported.
        if (entry.revents & (POLLHUP | POLLERR)) return true;
    }
}

}  // namespace testsupport
