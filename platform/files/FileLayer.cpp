/*
 * Opens, creates and deletes host files for names in Windows form, and reports failures as Windows
 * error codes through SetLastError. A name goes through the mount table to a host path, is looked
 * at with stat, claimed in the share table by device and inode, then opened and wrapped in a
 * HostFile that carries the claim and the mount's disk conditions. The mutex guards the mount
 * table and the program folder's fields, and is held only while those are read or changed, not
 * during the file work that follows a resolve.
 */
#include "platform/files/FileLayer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/FileApi.h"
#include "platform/files/FileSystem.h"
#include "platform/files/HostFile.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Utf8.h"

namespace platform::files {

namespace fs = std::filesystem;
using platform::kernel::fromUtf8Bytes;

namespace {

// The link in /proc names the running executable by its full path. When it cannot be read a fixed
// path stands in, so the constructor still gets a folder and a file name: "/ostrel" splits into
// "/" and "ostrel".
fs::path executablePath() {
    std::error_code error;
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path("/ostrel") : path;
}

// Looks at the owner's write bit alone, not at who runs the process: mode 0644 counts as writable
// and 0444 as read-only, even for root.
bool ownerMayWrite(const struct stat& info) { return (info.st_mode & S_IWUSR) != 0; }

}  // namespace

// A function-local static is built once, even when several threads come here first. The
// constructor must therefore not call instance() itself, directly or through the free functions in
// FileSystem.cpp.
FileLayer& FileLayer::instance() {
    static FileLayer layer;
    return layer;
}

// Mounts the program folder under its own host path before it registers the opener: from the
// registration on, open() can be called and needs the mount in place. The lambda keeps `this`,
// which holds because the only instance is the static one.
FileLayer::FileLayer() {
    fs::path exe = executablePath();
    m_programHost = exe.parent_path();
    m_programName = fromUtf8Bytes(m_programHost.string());
    m_executableName = fromUtf8Bytes(exe.filename().string());
    m_mounts.mount(m_programName, m_programHost);
    platform::kernel::setFileOpener(
        [this](const std::wstring& name, DWORD access, DWORD shareMode, DWORD creation,
               DWORD flags) { return open(name, access, shareMode, creation, flags); });
}

// Takes the lock shared, so threads can resolve names side by side. When the result is empty,
// `error` is the code that open() and remove() pass on to SetLastError.
std::optional<ResolvedPath> FileLayer::resolve(std::wstring_view path, DWORD& error) const {
    std::shared_lock lock(m_mutex);
    return m_mounts.resolve(path, error);
}

void FileLayer::mount(const std::wstring& name, const fs::path& hostFolder) {
    std::lock_guard lock(m_mutex);
    m_mounts.mount(name, hostFolder);
}

bool FileLayer::unmount(const std::wstring& name) {
    std::lock_guard lock(m_mutex);
    return m_mounts.unmount(name);
}

std::optional<fs::path> FileLayer::hostFolderOf(const std::wstring& name) const {
    std::shared_lock lock(m_mutex);
    return m_mounts.hostFolderOf(name);
}

std::wstring FileLayer::programFolderName() const {
    std::shared_lock lock(m_mutex);
    return m_programName;
}

fs::path FileLayer::programFolderHost() const {
    std::shared_lock lock(m_mutex);
    return m_programHost;
}

// Unmounting, changing the fields and mounting again happen under one exclusive lock, so no
// resolve sees the program folder missing or half changed.
void FileLayer::setProgramFolder(const fs::path& hostFolder, std::wstring name) {
    std::lock_guard lock(m_mutex);
    // Must come before m_programName is assigned, as the old name is the key of the mount to take
    // away.
    m_mounts.unmount(m_programName);
    m_programHost = hostFolder;
    // An empty name mounts the folder under its host path: "/opt/app" is then both the name and
    // the place.
    m_programName = name.empty() ? fromUtf8Bytes(hostFolder.string()) : std::move(name);
    m_mounts.mount(m_programName, m_programHost);
}

std::wstring FileLayer::executableName() const {
    std::shared_lock lock(m_mutex);
    return m_executableName;
}

// Checks in order that the name resolves, that the file exists, that it is neither a folder nor
// read-only, and that no handle holds it; only then is it unlinked. The first check that fails
// sets the last error.
BOOL FileLayer::remove(const std::wstring& name) {
    DWORD error = ERROR_SUCCESS;
    auto resolved = resolve(name, error);
    if (!resolved) {
        SetLastError(error);
        return FALSE;
    }
    const std::string host = resolved->host.string();
    struct stat info {};
    if (::stat(host.c_str(), &info) != 0) {
        // A missing file in a folder that exists gives ERROR_FILE_NOT_FOUND. When the folder is
        // missing too, ENOENT goes through systemErrorOf and becomes ERROR_PATH_NOT_FOUND.
        SetLastError(errno == ENOENT && ::access(resolved->host.parent_path().c_str(), F_OK) == 0
                         ? ERROR_FILE_NOT_FOUND
                         : systemErrorOf(errno));
        return FALSE;
    }
    if (S_ISDIR(info.st_mode) || !ownerMayWrite(info)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The original system refuses to delete a file that is open.
    if (m_shares.isOpen({info.st_dev, info.st_ino})) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    if (::unlink(host.c_str()) != 0) {
        SetLastError(systemErrorOf(errno));
        return FALSE;
    }
    return TRUE;
}

// Returns null with the last error set, or a HostFile that owns the descriptor and the share
// claim. The existence found by the first stat steers the rest: an existing file is claimed before
// it is opened, a new one after.
std::shared_ptr<platform::kernel::OpenFile> FileLayer::open(const std::wstring& name,
                                                            DWORD access, DWORD shareMode,
                                                            DWORD creation, DWORD flags) {
    DWORD error = ERROR_SUCCESS;
    auto resolved = resolve(name, error);
    if (!resolved) {
        SetLastError(error);
        return nullptr;
    }
    const std::string host = resolved->host.string();
    struct stat info {};
    bool exists = ::stat(host.c_str(), &info) == 0;
    // Only ENOENT means that the name is free. Another failure, such as a folder that may not be
    // searched, says nothing about the file and ends the open here.
    if (!exists && errno != ENOENT) {
        SetLastError(systemErrorOf(errno));
        return nullptr;
    }
    if (!exists) {
        struct stat parent {};
        // Checked before the creation mode, so that a missing folder gives ERROR_PATH_NOT_FOUND
        // even for OPEN_EXISTING, which otherwise reports ERROR_FILE_NOT_FOUND.
        if (::stat(resolved->host.parent_path().string().c_str(), &parent) != 0 ||
            !S_ISDIR(parent.st_mode)) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return nullptr;
        }
        // A folder its owner may not write takes no new file, for a privileged user too, as a
        // read-only file takes no writer (below).
        if (!ownerMayWrite(parent) && creation != OPEN_EXISTING && creation != TRUNCATE_EXISTING) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
    }

    bool truncate = false;
    // Settles whether the file's presence suits the creation mode and whether its content goes.
    // Nothing on disk has changed yet, so the checks below can still refuse.
    switch (creation) {
        case CREATE_NEW:
            if (exists) {
                SetLastError(ERROR_FILE_EXISTS);
                return nullptr;
            }
            break;
        case CREATE_ALWAYS:
            truncate = exists;
            break;
        case OPEN_EXISTING:
        case TRUNCATE_EXISTING:
            if (!exists) {
                SetLastError(ERROR_FILE_NOT_FOUND);
                return nullptr;
            }
            truncate = creation == TRUNCATE_EXISTING;
            break;
        case OPEN_ALWAYS:
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
    }
    // The original platform's disks hold files and folders alone. Anything else under a name (a
    // named pipe, whose opening waits for a writer; a device that never ends) is no file to read
    // or write, as a folder is none.
    if (exists && !S_ISREG(info.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // The read-only attribute is the owner's write permission; it holds even for a privileged
    // user, as it did on the original platform.
    if (exists && !ownerMayWrite(info) && ((access & GENERIC_WRITE) || truncate)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }

    // Access with neither read nor write still needs a descriptor and gets a read-only one;
    // HostFile checks the access asked for before it reads or writes.
    int mode = (access & GENERIC_WRITE) ? ((access & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
    int openFlags = mode | O_CLOEXEC;
    if (flags & FILE_FLAG_WRITE_THROUGH) {
        // O_DSYNC makes each write return only once its data has reached the device, which is what
        // write-through asks for.
        openFlags |= O_DSYNC;
    }
    ShareTable::Claim claim;
    if (exists) {
        // Claim before truncating, so that a file held exclusively is never emptied.
        claim = m_shares.claim({info.st_dev, info.st_ino}, access, shareMode);
        if (!claim) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return nullptr;
        }
    } else {
        // O_EXCL makes the open fail with EEXIST if another process made the file since the stat,
        // so a file that was never claimed is not opened as if it were new.
        openFlags |= O_CREAT | O_EXCL;
    }
    if (truncate && !(openFlags & (O_WRONLY | O_RDWR))) {
        openFlags = (openFlags & ~O_RDONLY) | O_WRONLY;
    }
    // Without O_NONBLOCK a pipe put under the name since the look above would hold the open until
    // a writer came; what was opened is looked at again.
    int fd = ::open(host.c_str(), openFlags | O_NONBLOCK | (truncate ? O_TRUNC : 0), 0666);
    if (fd < 0) {
        SetLastError(systemErrorOf(errno));
        return nullptr;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // Shares are keyed by device and inode, and a new file has an inode only once the open has
    // made it.
    if (!exists) {
        struct stat created {};
        ::fstat(fd, &created);
        claim = m_shares.claim({created.st_dev, created.st_ino}, access, shareMode);
    }
    // A successful open sets the last error too: callers of CREATE_ALWAYS and OPEN_ALWAYS learn
    // from ERROR_ALREADY_EXISTS that the file was there before.
    SetLastError(exists && (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS)
                     ? ERROR_ALREADY_EXISTS
                     : ERROR_SUCCESS);
    // A path resolved without a mount name has no mount folder to watch, so it gets a default
    // DiskPresence.
    DiskPresence disk =
        resolved->mount.empty() ? DiskPresence() : DiskPresence(resolved->mountFolder);
    return std::make_shared<HostFile>(fd, access, std::move(claim), m_faults, resolved->mount,
                                      std::move(disk));
}

}  // namespace platform::files
