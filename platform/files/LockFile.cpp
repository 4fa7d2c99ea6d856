#include "platform/files/LockFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/LockHolder.h"

namespace platform::files {

namespace {

// What lies at `path` when it is neither a regular file nor a folder, as a message names it.
std::string objectAt(const std::filesystem::path& path) {
    struct stat there {};
    if (::lstat(path.c_str(), &there) != 0 || S_ISREG(there.st_mode) || S_ISDIR(there.st_mode)) return {};
    if (!S_ISLNK(there.st_mode)) return "not a regular file";
    struct stat target {};
    return ::stat(path.c_str(), &target) == 0 ? "a link" : "a link that leads nowhere";
}

LockFile::Refusal refusalOf(const std::filesystem::path& path, int error) {
    if (error == EWOULDBLOCK) return LockFile::Refusal{true, lockHolderOf(path), 0, {}, true};
    struct stat there {};
    const bool present = ::lstat(path.c_str(), &there) == 0;
    return LockFile::Refusal{false, {}, error, objectAt(path), present};
}

// A file this user may not write: held through a read-only open, which takes the same lock.
bool unwritable(int error) { return error == EACCES || error == EPERM || error == EROFS; }

}  // namespace

bool LockFile::Refusal::noFileTaken() const {
    return !inUse && !present &&
           (error == EACCES || error == EPERM || error == EROFS || error == ENOSPC || error == EDQUOT ||
            error == ENAMETOOLONG);
}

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
