#include "board/RunFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace board {

namespace {

std::string cannotUse(const std::filesystem::path& path, const std::string& reason) {
    return "cannot use run folder " + path.string() + ": " + reason;
}

// The process named in a held lock file, or an empty text while the holder has not written it.
std::string holderOf(int fd) {
    char text[32] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    std::string pid(text, got > 0 ? static_cast<std::size_t>(got) : 0);
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' '))
        pid.pop_back();
    return pid;
}

bool sameFile(int fd, const std::filesystem::path& path) {
    struct stat held {};
    struct stat there {};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &there) == 0 &&
           held.st_dev == there.st_dev && held.st_ino == there.st_ino;
}

}  // namespace

std::unique_ptr<RunFolder> RunFolder::open(const std::filesystem::path& path, std::string& error) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec)) {
        error = cannotUse(path, std::strerror(ENOTDIR));
        return nullptr;
    }
    // A folder made here is the user's alone: the host ports in it take commands from whoever
    // can reach them.
    if (std::filesystem::create_directories(path, ec) && !ec) {
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ec);
    }
    if (ec) {
        error = cannotUse(path, ec.message());
        return nullptr;
    }
    const auto lockPath = path / lockFileName;
    for (;;) {
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            error = cannotUse(path, lockFileName + std::string(": ") + std::strerror(errno));
            return nullptr;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int reason = errno;
            const std::string holder = holderOf(fd);
            ::close(fd);
            error =
                reason == EWOULDBLOCK
                    ? "run folder " + path.string() + " is in use by " +
                          (holder.empty() ? std::string("another process") : "process " + holder)
                    : cannotUse(path, lockFileName + std::string(": ") + std::strerror(reason));
            return nullptr;
        }
        // The holder before us removes the file as it lets go: a lock on a removed file holds
        // nothing, so take the one that is there now.
        if (!sameFile(fd, lockPath)) {
            ::close(fd);
            continue;
        }
        const std::string pid = std::to_string(::getpid()) + "\n";
        if (::ftruncate(fd, 0) != 0 ||
            ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
            error = cannotUse(path, lockFileName + std::string(": ") + std::strerror(errno));
            ::unlink(lockPath.c_str());
            ::close(fd);
            return nullptr;
        }
        return std::unique_ptr<RunFolder>(new RunFolder(path, fd));
    }
}

RunFolder::~RunFolder() {
    // Removed while still held, so that no one can take the file we are about to let go.
    ::unlink((m_path / lockFileName).c_str());
    ::close(m_lockFd);
}

}  // namespace board
