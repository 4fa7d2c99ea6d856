#pragma once
// A file at a path, open and held under an exclusive lock of its own open (flock), so that one
// holder at a time uses it, across threads and processes. The kernel drops the lock when the
// file is closed or the process ends, however it ends, so a crash never leaves the file held.
//
// A holder may remove or rename the file while it holds it. Whoever waited on the old file then
// finds it gone from the path once the lock is theirs, and takes the file that is there now:
// what is held is always the file the path names.
//
// Only a regular file is held, and never through a link: a link in its place (to a file, or to
// nothing) is refused with ELOOP and nothing is made where it leads; a folder with EISDIR; any
// other object (a pipe, a socket, a device) with EINVAL, without waiting for a peer to open it.

#include <sys/types.h>

#include <chrono>
#include <filesystem>

namespace platform::files {

class HeldFile {
public:
    enum class Wait { no, yes };

    // Opens the file at `path` with `openFlags` (O_CREAT makes it with `mode` when missing) and
    // locks it. A file another open holds is refused with EWOULDBLOCK: at once, or with Wait::yes
    // once it has been held for `waitLimit` more (a holder that was stopped, or that hangs, keeps
    // no one waiting for ever). A path whose file is replaced again and again while it is taken is
    // given up with EBUSY.
    static constexpr std::chrono::seconds waitLimit{5};
    static HeldFile take(const std::filesystem::path& path, int openFlags, mode_t mode, Wait wait);

    // No file.
    HeldFile() = default;
    HeldFile(HeldFile&& other) noexcept;
    HeldFile& operator=(HeldFile&& other) noexcept;
    // Closes the file, which lets go of the lock.
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // Closes the file now.
    void close();

    explicit operator bool() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // Why the file could not be held (an errno value; EWOULDBLOCK: another open holds it).
    int error() const { return m_error; }

private:
    HeldFile(int fd, int error) : m_fd(fd), m_error(error) {}

    int m_fd = -1;
    int m_error = 0;
};

}  // namespace platform::files
