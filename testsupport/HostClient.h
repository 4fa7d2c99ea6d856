#pragma once
// A host program's end of the meter's ports, for tests and benchmarks: a SOCK_SEQPACKET socket
// (the USB control or stream pipe: one write is one packet) or a terminal opened raw (RS232).
// Reads wait at most a deadline and never block a test for ever.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace testsupport {

class HostClient {
public:
    // Null (with `error` set when given) when the port cannot be reached.
    static std::unique_ptr<HostClient> connectSocket(const std::filesystem::path& path,
                                                     std::string* error = nullptr);
    static std::unique_ptr<HostClient> openTerminal(const std::filesystem::path& path,
                                                    std::string* error = nullptr);
    ~HostClient();
    HostClient(const HostClient&) = delete;
    HostClient& operator=(const HostClient&) = delete;

    bool isSocket() const { return m_socket; }
    // One frame: one packet on a socket, the bytes on a terminal. False when it could not go.
    bool write(std::string_view bytes);
    // Everything up to and including the first `end`; what follows stays for the next read.
    // Empty when the deadline passed or the port closed first.
    std::optional<std::string> readUntil(std::string_view end,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // A reply line: up to LF (USB) or CR LF (RS232).
    std::optional<std::string> readLine(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        return readUntil(m_socket ? "\n" : "\r\n", timeout);
    }
    std::optional<std::string> readBytes(std::size_t count,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The next packet as it came (sockets); empty on a time-out or when the meter hung up.
    std::optional<std::string> readPacket(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Whatever arrives within `timeout` (nothing expected: for showing that nothing came).
    std::string readAvailable(std::chrono::milliseconds timeout);
    // True when the meter closed its end within `timeout` (sockets).
    bool waitForHangUp(std::chrono::milliseconds timeout);
    int fd() const { return m_fd; }

private:
    HostClient(int fd, bool socket) : m_fd(fd), m_socket(socket) {}
    // Adds what arrives before the deadline to m_pending; false on a time-out or hang-up.
    bool receive(std::chrono::steady_clock::time_point deadline);

    int m_fd;
    bool m_socket;
    std::string m_pending;
};

}  // namespace testsupport
