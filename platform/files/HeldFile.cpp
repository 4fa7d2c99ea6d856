#include "platform/files/HeldFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform::files {

namespace {

bool namesFile(const std::filesystem::path& path, int fd) {
    struct stat held {};
    struct stat there {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &there) == 0 && held.st_dev == there.st_dev &&
           held.st_ino == there.st_ino;
}

// 0 for a regular file, else why it is none.
int regularFileProblem(int fd) {
    struct stat file {};
    if (::fstat(fd, &file) != 0) return errno;
    if (S_ISREG(file.st_mode)) return 0;
    return S_ISDIR(file.st_mode) ? EISDIR : EINVAL;
}

// 0 once the lock is taken, else why not (EWOULDBLOCK: another open held it until `deadline`).
int lock(int fd, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) return errno;
        // The system has no bounded wait for the lock: it is asked again after a short pause.
        ::poll(nullptr, 0, 10);
    }
}

}  // namespace

HeldFile HeldFile::take(const std::filesystem::path& path, int openFlags, mode_t mode, Wait wait) {
    // Each turn follows a holder that removed or renamed the file as it let go; so many in a row
    // mean the path is being replaced faster than it can be held.
    constexpr int maxTurns = 1000;
    const auto deadline = std::chrono::steady_clock::now() + (wait == Wait::yes ? waitLimit : std::chrono::seconds(0));
    for (int turn = 0; turn < maxTurns; ++turn) {
        // Without O_NONBLOCK a pipe would hold the open until a peer came.
        const int fd = ::open(path.c_str(), openFlags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, mode);
        if (fd < 0) return HeldFile(-1, errno);
        if (const int error = regularFileProblem(fd); error != 0) {
            ::close(fd);
            return HeldFile(-1, error);
        }
        if (const int error = lock(fd, deadline); error != 0) {
            ::close(fd);
            return HeldFile(-1, error == EAGAIN ? EWOULDBLOCK : error);
        }
        // The holder before us may have removed or renamed the file as it let go: a lock on a
        // file the path no longer names holds nothing.
        if (namesFile(path, fd)) return HeldFile(fd, 0);
        ::close(fd);
    }
    return HeldFile(-1, EBUSY);
}

HeldFile::HeldFile(HeldFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_error(other.m_error) {}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
        m_error = other.m_error;
    }
    return *this;
}

HeldFile::~HeldFile() { close(); }

void HeldFile::close() {
    if (m_fd >= 0) ::close(std::exchange(m_fd, -1));
}

}  // namespace platform::files
