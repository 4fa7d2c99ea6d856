/*
 * Gives the rest of the program plain functions and scope objects over the one FileLayer, which
 * the first call that reaches it builds. Mount and program folder calls go to the layer itself,
 * disk conditions to its FileFaults. The scope objects set a condition in the constructor and end
 * it in the destructor; those for mounts and the program folder first remember what was there, so
 * nested ones must end in reverse order. Link following and the errno table stand apart and use no
 * shared state.
 */
#include "platform/files/FileSystem.h"

#include <cerrno>

#include "platform/files/FileApi.h"
#include "platform/files/FileLayer.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/UniqueHandle.h"

namespace platform::files {

namespace fs = std::filesystem;

namespace {

// A path longer than the system takes, as the original platform names it ("The filename or
// extension is too long.").
constexpr DWORD errorFilenameTooLong = 206;

}  // namespace

void installFileLayer() { FileLayer::instance(); }

// Follows one link per turn until `at` is no link. A path that cannot be looked at has no link
// status either, so it is returned as it stands.
std::optional<fs::path> followLinks(const fs::path& file) {
    // As many links as the system itself follows in one path.
    constexpr int mostLinks = 40;
    fs::path at = file;
    for (int followed = 0;; ++followed) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(at, error))) return at;
        // Tested only when `at` is still a link: a chain of 40 links is followed to its end, and a
        // 41st gives null. This is also what ends a loop.
        if (followed == mostLinks) return std::nullopt;
        const fs::path target = fs::read_symlink(at, error);
        if (error) return std::nullopt;
        // A relative target counts from the folder that holds the link: a link /a/b to "c/d" leads
        // to /a/c/d.
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
}

// ENOENT becomes ERROR_PATH_NOT_FOUND, since errno does not tell whether the file or its folder is
// missing. Callers that know the folder exists choose ERROR_FILE_NOT_FOUND themselves, as
// FileLayer::remove does.
DWORD systemErrorOf(int errnoValue) {
    switch (errnoValue) {
        case ENOENT:
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return ERROR_ACCESS_DENIED;
        case EEXIST:
            return ERROR_FILE_EXISTS;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case ENAMETOOLONG:
            return errorFilenameTooLong;
        case EWOULDBLOCK:
            return ERROR_SHARING_VIOLATION;
        default:
            return ERROR_GEN_FAILURE;
    }
}

void mount(const std::wstring& name, const fs::path& hostFolder) {
    FileLayer::instance().mount(name, hostFolder);
}

bool unmount(const std::wstring& name) { return FileLayer::instance().unmount(name); }

// The reason a path has no host place is dropped here; the last error is not set from it.
std::optional<fs::path> hostPath(const std::wstring& path) {
    DWORD error = ERROR_SUCCESS;
    auto resolved = FileLayer::instance().resolve(path, error);
    return resolved ? std::optional<fs::path>(resolved->host) : std::nullopt;
}

std::wstring programFolder() { return FileLayer::instance().programFolderName(); }

void setProgramFolder(const fs::path& hostFolder, std::wstring name) {
    FileLayer::instance().setProgramFolder(hostFolder, std::move(name));
}

// `data` is empty after each error return. Sharing for write lets the file be read while another
// handle has it open for writing.
DWORD readWholeFile(const std::wstring& path, std::vector<BYTE>& data) {
    installFileLayer();
    data.clear();
    platform::UniqueHandle<> file(CreateFileW(path.c_str(), GENERIC_READ,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, 0, nullptr));
    if (!file) {
        return GetLastError();
    }
    DWORD high = 0;
    DWORD low = GetFileSize(file.get(), &high);
    // A nonzero high half means 4 GiB or more, which a single ReadFile with a DWORD size cannot
    // take.
    if (high != 0) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    data.resize(low);
    DWORD read = 0;
    if (!ReadFile(file.get(), data.data(), low, &read, nullptr)) {
        DWORD error = GetLastError();
        data.clear();
        return error;
    }
    // The file may have been cut since its size was asked: if 100 bytes were expected and 60 came,
    // `data` keeps 60.
    data.resize(read);
    return ERROR_SUCCESS;
}

// This and the next three setters reach FileFaults without taking the layer's mutex; FileFaults
// has a mutex of its own.
void setFreeSpace(const std::wstring& mount, std::optional<DiskSpace> space) {
    FileLayer::instance().faults().setFreeSpace(mount, space);
}

void setWriteFailure(const std::wstring& mount, DWORD error, unsigned count) {
    FileLayer::instance().faults().setWriteFailure(mount, error, count);
}

void setWriteRoom(const std::wstring& mount, std::optional<ULONGLONG> bytes) {
    FileLayer::instance().faults().setWriteRoom(mount, bytes);
}

void setFlushStep(const std::wstring& mount, std::function<void()> step) {
    FileLayer::instance().faults().setFlushStep(mount, std::move(step));
}

// The body must use m_mount, as the parameter has been moved from by then. The same holds for the
// other scopes below.
WriteRoomScope::WriteRoomScope(std::wstring mount, ULONGLONG bytes) : m_mount(std::move(mount)) {
    setWriteRoom(m_mount, bytes);
}

// Lifts the limit altogether, including one that was set before this scope began.
WriteRoomScope::~WriteRoomScope() {
    setWriteRoom(m_mount, std::nullopt);
}

// No count is passed, so the default of 0 applies and writes go on failing until the scope ends.
WriteFailureScope::WriteFailureScope(std::wstring mount, DWORD error) : m_mount(std::move(mount)) {
    setWriteFailure(m_mount, error);
}

WriteFailureScope::~WriteFailureScope() {
    setWriteFailure(m_mount, ERROR_SUCCESS);
}

FlushStepScope::FlushStepScope(std::wstring mount, std::function<void()> step)
    : m_mount(std::move(mount)) {
    setFlushStep(m_mount, std::move(step));
}

FlushStepScope::~FlushStepScope() {
    setFlushStep(m_mount, {});
}

// m_name is declared before m_previous and so is set first, which the lookup relies on. The lookup
// must also come before the mount, or it would find the new folder.
MountScope::MountScope(std::wstring name, const fs::path& hostFolder)
    : m_name(std::move(name)), m_previous(FileLayer::instance().hostFolderOf(m_name)) {
    FileLayer::instance().mount(m_name, hostFolder);
}

// A name that had no folder before is unmounted; one that had is mounted on its old folder again.
MountScope::~MountScope() {
    if (m_previous) {
        FileLayer::instance().mount(m_name, *m_previous);
    } else {
        FileLayer::instance().unmount(m_name);
    }
}

// Both old values are read before the body replaces them. An empty name mounts the folder under
// its host path.
ProgramFolderScope::ProgramFolderScope(const fs::path& hostFolder, std::wstring name)
    : m_previousHost(FileLayer::instance().programFolderHost()),
      m_previousName(FileLayer::instance().programFolderName()) {
    FileLayer::instance().setProgramFolder(hostFolder, std::move(name));
}

ProgramFolderScope::~ProgramFolderScope() {
    FileLayer::instance().setProgramFolder(m_previousHost, m_previousName);
}

}  // namespace platform::files
