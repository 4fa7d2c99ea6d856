#include "platform/files/LockFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace platform::files {

namespace {

// The process that holds an exclusive lock on the file (device and inode) among the system's
// locks, or "" when none is listed there.
std::string lockHolderOf(const struct stat& file) {
    std::ifstream locks("/proc/locks");
    // "1: FLOCK  ADVISORY  WRITE 1234 08:02:131 0 EOF", "1: -> FLOCK ..." for a waiter.
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, where;
        if (!(fields >> number >> kind) || kind == "->" || !(fields >> mode >> access >> pid >> where)) continue;
        unsigned major = 0;
        unsigned minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &inode) == 3 &&
            major == ::major(file.st_dev) && minor == ::minor(file.st_dev) && inode == file.st_ino) {
            return pid;
        }
    }
    return {};
}

// The process a held lock file names: the system's locks say it, else the file (a holder that
// could not write its number in leaves another's there, so the file comes second).
std::string holderOf(const std::filesystem::path& path) {
    struct stat file {};
    if (::lstat(path.c_str(), &file) == 0) {
        if (std::string holder = lockHolderOf(file); !holder.empty()) return holder;
    }
    std::ifstream named(path);
    std::string pid;
    named >> pid;
    return pid;
}

// What lies at `path` when it is neither a regular file nor a folder, as a message names it.
std::string objectAt(const std::filesystem::path& path) {
    struct stat there {};
    if (::lstat(path.c_str(), &there) != 0 || S_ISREG(there.st_mode) || S_ISDIR(there.st_mode)) return {};
    if (!S_ISLNK(there.st_mode)) return "not a regular file";
    struct stat target {};
    return ::stat(path.c_str(), &target) == 0 ? "a link" : "a link that leads nowhere";
}

LockFile::Refusal refusalOf(const std::filesystem::path& path, int error) {
    if (error == EWOULDBLOCK) return LockFile::Refusal{true, holderOf(path), 0, {}, true};
    struct stat there {};
    const bool present = ::lstat(path.c_str(), &there) == 0;
    return LockFile::Refusal{false, {}, error, objectAt(path), present};
}

// A file this user may not write: held through a read-only open, which takes the same lock.
bool unwritable(int error) { return error == EACCES || error == EPERM || error == EROFS; }

}  // namespace

std::string LockFile::Refusal::reason() const { return object.empty() ? std::strerror(error) : object; }

std::unique_ptr<LockFile> LockFile::take(const std::filesystem::path& path, Refusal& refusal) {
    HeldFile file = HeldFile::take(path, O_RDWR | O_CREAT, 0644, HeldFile::Wait::no);
    bool writable = true;
    if (!file && unwritable(file.error())) {
        // Not made when missing: a folder that takes no file is that folder's refusal.
        if (HeldFile readOnly = HeldFile::take(path, O_RDONLY, 0, HeldFile::Wait::no);
            readOnly || readOnly.error() != ENOENT) {
            file = std::move(readOnly);
            writable = false;
        }
    }
    if (!file) {
        refusal = refusalOf(path, file.error());
        return nullptr;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (writable && (::ftruncate(file.fd(), 0) != 0 ||
                     ::pwrite(file.fd(), pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))) {
        // Nothing is left under the name: a folder too full for the holder's number took no file.
        const int error = errno;
        ::unlink(path.c_str());
        refusal = Refusal{false, {}, error, {}, false};
        return nullptr;
    }
    return std::unique_ptr<LockFile>(new LockFile(path, std::move(file)));
}

LockFile::~LockFile() { ::unlink(m_path.c_str()); }

}  // namespace platform::files
