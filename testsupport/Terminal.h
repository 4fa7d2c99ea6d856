#pragma once
// Reads what a program wrote to a terminal the test holds open: up to `want` bytes, waiting at
// most `timeoutMs` for each piece.

#include <poll.h>
#include <unistd.h>

#include <string>

namespace testsupport {

inline std::string readTerminal(int fd, std::size_t want, int timeoutMs = 5000) {
    std::string got;
    while (got.size() < want) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, timeoutMs) <= 0) break;
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

}  // namespace testsupport
