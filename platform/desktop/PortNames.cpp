/*
 * Decides whether a name in the file system may be taken over, and removes it if so. Both claim
 * functions inspect the name itself and refuse one of the wrong kind; for a socket, a trial
 * connection also tells a live listener from a leftover. After creating a name, a caller can keep
 * its identityOf and pass it to removeIfSame, which deletes the name only if it still denotes the
 * same file.
 */
#include "platform/desktop/PortNames.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/desktop/UniqueFd.h"

namespace platform::desktop {

namespace {

// True when a process accepts connections on the socket at `path`.
bool socketAnswers(const std::filesystem::path& path, int& reason) {
    UniqueFd probe(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return true;
    }
    reason = errno;
    // A listener whose backlog is full is alive too.
    return reason == EAGAIN;
}

}  // namespace

bool claimSocketName(const std::filesystem::path& path, std::string& error) {
    struct stat info {};
    // lstat does not follow links, so a symbolic link here counts as a link and is refused below,
    // even if it leads to a socket.
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return true;
        error = "cannot use " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISSOCK(info.st_mode)) {
        error = path.string() + " exists and is not a socket; it is left alone";
        return false;
    }
    int reason = 0;
    if (socketAnswers(path, reason)) {
        error = "another meter uses " + path.string();
        return false;
    }
    // A refused connection means nobody listens behind the name. An error such as EACCES does not
    // show that the socket is dead, so the name stays and the claim fails.
    if (reason != ECONNREFUSED && reason != EPROTOTYPE) {
        error = "cannot use " + path.string() + ": " + std::strerror(reason);
        return false;
    }
    // ENOENT means the name vanished since the lstat above, which leaves it just as free.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        error = "cannot replace " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool claimLinkName(const std::filesystem::path& path, std::string& error) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return true;
        error = "cannot use " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISLNK(info.st_mode)) {
        error = path.string() + " exists and is not a link; it is left alone";
        return false;
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        error = "cannot replace " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

NameIdentity identityOf(const std::filesystem::path& path) {
    struct stat info {};
    // The empty identity has valid false, so removeIfSame deletes nothing for it.
    if (::lstat(path.c_str(), &info) != 0) return {};
    return {info.st_dev, info.st_ino, true};
}

void removeIfSame(const std::filesystem::path& path, const NameIdentity& identity) {
    const NameIdentity now = identityOf(path);
    // Inode numbers are unique only within one device, so both must match.
    if (identity.valid && now.valid && now.device == identity.device && now.inode == identity.inode) {
        ::unlink(path.c_str());
    }
}

}  // namespace platform::desktop
