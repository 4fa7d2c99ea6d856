#include "platform/files/LockHolder.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <system_error>

namespace platform::files {

namespace {

// Whether the process `pid` has the file open. The device numbers of the system's list of locks
// are not those stat gives on every file system (an overlay's are its lower ones), so the list
// is matched by inode alone and the match made sure here.
bool hasOpen(const std::string& pid, const struct stat& file) {
    std::error_code error;
    for (std::filesystem::directory_iterator fds("/proc/" + pid + "/fd", error), end; !error && fds != end;
         fds.increment(error)) {
        struct stat open {};
        if (::stat(fds->path().c_str(), &open) == 0 && open.st_dev == file.st_dev && open.st_ino == file.st_ino)
            return true;
    }
    return false;
}

}  // namespace

std::string lockHolderOf(const std::filesystem::path& path) {
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0) return {};
    std::ifstream locks("/proc/locks");
    // "1: FLOCK  ADVISORY  WRITE 1234 08:02:131 0 EOF", "1: -> FLOCK ..." for a waiter.
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, where;
        if (!(fields >> number >> kind) || kind == "->" || !(fields >> mode >> access >> pid >> where)) continue;
        const auto inodeAt = where.rfind(':');
        if (inodeAt == std::string::npos || where.substr(inodeAt + 1) != std::to_string(file.st_ino)) continue;
        if (hasOpen(pid, file)) return pid;
    }
    return {};
}

std::string holderText(const std::string& holder) {
    return holder.empty() ? "another process" : "process " + holder;
}

}  // namespace platform::files
