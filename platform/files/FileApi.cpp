/*
 * Carries out the system's file calls on the host's POSIX file system. Calls that take a path turn
 * it into a host path through the file layer first, then ask the host and translate its answer or
 * error. Calls that take a handle look up the object behind it and let that object do the work. A
 * folder search is read, filtered and sorted in full when it starts, and the later calls only step
 * through that list. Failures are told by the return value, with the reason in the last error.
 */
#include "platform/files/FileApi.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <vector>

#include "platform/files/CaseFold.h"
#include "platform/files/FileLayer.h"
#include "platform/files/FindSearch.h"
#include "platform/files/HostFile.h"
#include "platform/files/Wildcard.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Utf8.h"

using platform::files::FileLayer;
using platform::files::ResolvedPath;
using platform::kernel::fromUtf8Bytes;
namespace fs = std::filesystem;

namespace {

// Sets the last error itself on failure, so a caller only has to return its own failure value. A
// result does not mean that the path exists: callers still ask the host with stat.
std::optional<ResolvedPath> resolveOrFail(LPCWSTR path) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    DWORD error = ERROR_SUCCESS;
    auto resolved = FileLayer::instance().resolve(path, error);
    if (!resolved) {
        SetLastError(error);
    }
    return resolved;
}

// The error for a path that is not there: a missing file in an existing folder, or a missing
// folder on the way.
DWORD missingError(const fs::path& host) {
    struct stat parent {};
    // For a missing /a/b/c.txt the folder /a/b decides. If it is there, only the file is missing;
    // if it is gone, or is itself a plain file, the path is at fault.
    bool folderExists = ::stat(host.parent_path().string().c_str(), &parent) == 0 &&
                        S_ISDIR(parent.st_mode);
    return folderExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

FILETIME fileTimeOf(const struct timespec& time) {
    // 100-nanosecond intervals since 1601-01-01.
    constexpr ULONGLONG secondsFrom1601To1970 = 11644473600ULL;
    // Moving to 1601 before scaling keeps dates before 1970 positive. A time of 0 seconds and 250
    // nanoseconds becomes 116444736000000002 ticks: the last 50 nanoseconds are dropped.
    ULONGLONG ticks = (static_cast<ULONGLONG>(time.tv_sec) + secondsFrom1601To1970) * 10000000ULL +
                      static_cast<ULONGLONG>(time.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Only the owner's write bit counts for a file: mode 0644 gives ARCHIVE and 0444 gives READONLY. A
// folder is DIRECTORY alone, whatever its permissions.
DWORD attributesOf(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) {
        return FILE_ATTRIBUTE_DIRECTORY;
    }
    return (info.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_ARCHIVE : FILE_ATTRIBUTE_READONLY;
}

void fillAttributeData(const struct stat& info, WIN32_FILE_ATTRIBUTE_DATA& data) {
    data.dwFileAttributes = attributesOf(info);
    data.ftCreationTime = fileTimeOf(info.st_ctim);
    data.ftLastAccessTime = fileTimeOf(info.st_atim);
    data.ftLastWriteTime = fileTimeOf(info.st_mtim);
    // Folders report size 0 instead of the host's own figure for them. The size is then split in
    // two halves: 5 GiB, 0x140000000, gives high 1 and low 0x40000000.
    ULONGLONG size = S_ISDIR(info.st_mode) ? 0 : static_cast<ULONGLONG>(info.st_size);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size);
}

// Gives null, with the last error set, for a handle that has no open file behind it. The shared
// pointer keeps the file object alive until the calling function is done with it.
std::shared_ptr<platform::files::HostFile> hostFileOf(HANDLE handle) {
    auto file = platform::kernel::lookupHandleAs<platform::files::HostFile>(handle);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return file;
}

// Copies `text` into a caller's buffer as the system's path calls do: the length without the
// terminator on success, else the size needed with the terminator.
DWORD copyOut(const std::wstring& text, LPWSTR buffer, DWORD size) {
    // The terminator needs a place too: a text of 10 characters does not fit a size of 10 and
    // returns 11, while a size of 11 takes it and returns 10. A buffer that is too short is left
    // untouched.
    if (buffer == nullptr || size <= text.size()) {
        return static_cast<DWORD>(text.size() + 1);
    }
    std::wmemcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

}  // namespace

DWORD GetFileAttributesW(LPCWSTR path) {
    auto resolved = resolveOrFail(path);
    if (!resolved) {
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat info {};
    if (::stat(resolved->host.string().c_str(), &info) != 0) {
        SetLastError(missingError(resolved->host));
        return INVALID_FILE_ATTRIBUTES;
    }
    return attributesOf(info);
}

BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
    auto resolved = resolveOrFail(path);
    if (!resolved) {
        return FALSE;
    }
    const std::string host = resolved->host.string();
    struct stat info {};
    if (::stat(host.c_str(), &info) != 0) {
        SetLastError(missingError(resolved->host));
        return FALSE;
    }
    // The read-only attribute has no effect on folders here, so the call succeeds without a
    // change.
    if (S_ISDIR(info.st_mode)) {
        return TRUE;
    }
    // The mask drops the file type bits and keeps the permissions for chmod. Read-only takes the
    // write bit from everyone, 0664 to 0444; lifting it gives the bit back to the owner alone,
    // 0444 to 0644.
    mode_t mode = info.st_mode & 07777;
    mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH))
                                                  : (mode | S_IWUSR);
    if (::chmod(host.c_str(), mode) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID information) {
    // The arguments are checked before the path, so a bad level is reported even when the path is
    // bad as well.
    if (level != GetFileExInfoStandard || information == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto resolved = resolveOrFail(path);
    if (!resolved) {
        return FALSE;
    }
    struct stat info {};
    if (::stat(resolved->host.string().c_str(), &info) != 0) {
        SetLastError(missingError(resolved->host));
        return FALSE;
    }
    fillAttributeData(info, *static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(information));
    return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
    auto resolved = resolveOrFail(path);
    if (!resolved) {
        return FALSE;
    }
    // The process's umask narrows 0777. Only the last folder is made: a missing parent gives
    // ERROR_PATH_NOT_FOUND, and a file or folder already under the name gives
    // ERROR_ALREADY_EXISTS.
    if (::mkdir(resolved->host.string().c_str(), 0777) != 0) {
        SetLastError(errno == EEXIST   ? ERROR_ALREADY_EXISTS
                     : errno == ENOENT ? ERROR_PATH_NOT_FOUND
                                       : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR path) {
    // The path goes straight to the layer, not through resolveOrFail, so null has to be refused
    // here.
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return FileLayer::instance().remove(path);
}

namespace {

// The host folder a search lists and the pattern its entries are matched against.
struct SearchTarget {
    fs::path folder;
    std::wstring namePattern;
};

// A last component with wildcards is matched against the folder's entries, never resolved as a
// name: only the folder goes through the case-blind resolution, which would otherwise list the
// folder once more looking for an entry named like the pattern.
std::optional<SearchTarget> searchTarget(LPCWSTR pattern) {
    const std::wstring_view text(pattern);
    const std::size_t cut = text.find_last_of(L"\\/");
    // Only the part after the last separator is searched for wildcards; with no separator that is
    // the whole text.
    const bool wildcard = text.find_first_of(L"*?", cut == std::wstring_view::npos ? 0 : cut + 1) !=
                          std::wstring_view::npos;
    if (wildcard && cut != std::wstring_view::npos) {
        // For \Disk\*.bmp the cut is at 5, giving the folder \Disk and the pattern *.bmp. With the
        // cut at 0 the separator itself is kept, as the folder would otherwise be empty.
        const std::wstring folderText(text.substr(0, cut == 0 ? 1 : cut));
        auto folder = resolveOrFail(folderText.c_str());
        if (!folder) {
            return std::nullopt;
        }
        return SearchTarget{std::move(folder->host), std::wstring(text.substr(cut + 1))};
    }
    // A plain name, or a pattern with no folder before it, is resolved whole, and the host path
    // then supplies both the folder and the name to match.
    auto resolved = resolveOrFail(pattern);
    if (!resolved) {
        return std::nullopt;
    }
    return SearchTarget{resolved->host.parent_path(), fromUtf8Bytes(resolved->host.filename().string())};
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
    if (data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::optional<SearchTarget> target = searchTarget(pattern);
    if (!target) {
        return INVALID_HANDLE_VALUE;
    }
    const fs::path& folder = target->folder;
    const std::wstring& namePattern = target->namePattern;
    std::error_code error;
    // The error code form reports a missing or unreadable folder here instead of throwing.
    fs::directory_iterator it(folder, error);
    if (error) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::vector<WIN32_FIND_DATAW> entries;
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            // A listing that fails part way keeps the entries read so far.
            break;
        }
        std::wstring name = fromUtf8Bytes(it->path().filename().string());
        // cFileName holds MAX_PATH characters with the terminator, so 259 is the longest name that
        // fits. Longer ones are left out, not cut, which also keeps the copy below within the
        // array.
        if (name.size() >= MAX_PATH || !platform::files::matchesWildcard(namePattern, name)) {
            continue;
        }
        struct stat info {};
        DWORD linkAttribute = 0;
        if (::stat(it->path().string().c_str(), &info) != 0) {
            // A link that leads nowhere still holds its name: it is listed as a link alone, with
            // no size, as the desktop system lists it.
            if (::lstat(it->path().string().c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
                // An entry deleted since the folder was read ends up here and is left out.
                continue;
            }
            // lstat gives the length of the link's target text as the size, so it is cleared
            // before the attributes are filled in.
            info.st_size = 0;
            linkAttribute = FILE_ATTRIBUTE_REPARSE_POINT;
        }
        WIN32_FIND_DATAW entry{};
        WIN32_FILE_ATTRIBUTE_DATA attributes{};
        fillAttributeData(info, attributes);
        entry.dwFileAttributes = linkAttribute != 0 ? linkAttribute : attributes.dwFileAttributes;
        entry.ftCreationTime = attributes.ftCreationTime;
        entry.ftLastAccessTime = attributes.ftLastAccessTime;
        entry.ftLastWriteTime = attributes.ftLastWriteTime;
        entry.nFileSizeHigh = attributes.nFileSizeHigh;
        entry.nFileSizeLow = attributes.nFileSizeLow;
        std::wmemcpy(entry.cFileName, name.c_str(), name.size() + 1);
        entries.push_back(entry);
    }
    // The folder gives its entries in no fixed order, so they are sorted by folded name. Names
    // that differ only in case compare equal, and their order among themselves is open.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return platform::files::foldCase(a.cFileName) < platform::files::foldCase(b.cFileName);
    });
    // A folder lists itself and its parent first, as the desktop system does; searches that walk
    // folders skip them by name.
    struct stat self {};
    if (::stat(folder.string().c_str(), &self) == 0) {
        // Each goes in at the front, so ".." is inserted first for "." to end up ahead of it. This
        // has to follow the sort, which would move them among names starting with characters such
        // as "!".
        for (const wchar_t* dots : {L"..", L"."}) {
            if (platform::files::matchesWildcard(namePattern, dots)) {
                WIN32_FIND_DATAW entry{};
                entry.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
                entry.ftLastWriteTime = fileTimeOf(self.st_mtim);
                std::wmemcpy(entry.cFileName, dots, std::wcslen(dots) + 1);
                entries.insert(entries.begin(), entry);
            }
        }
    }
    // The folder itself was readable, so the error is a missing file and not a missing path.
    if (entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto search = std::make_shared<platform::files::FindSearch>(std::move(entries));
    // The first entry is handed out here, so FindNextFileW goes on with the second.
    search->next(*data);
    return platform::kernel::makeHandle(std::move(search));
}

BOOL FindNextFileW(HANDLE handle, LPWIN32_FIND_DATAW data) {
    auto search = platform::kernel::lookupHandleAs<platform::files::FindSearch>(handle);
    if (!search || data == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!search->next(*data)) {
        // This error is the normal end of a search, by which callers tell it from a bad handle.
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

BOOL FindClose(HANDLE handle) {
    // The lookup by type keeps this call from closing a handle of another kind, such as an open
    // file's.
    if (!platform::kernel::lookupHandleAs<platform::files::FindSearch>(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(handle);
}

BOOL GetDiskFreeSpaceExW(LPCWSTR path, PULARGE_INTEGER availableToCaller, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree) {
    auto resolved = resolveOrFail(path);
    if (!resolved) {
        return FALSE;
    }
    struct stat info {};
    // The folder must exist even when the mount has an imposed free space.
    if (::stat(resolved->host.string().c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    platform::files::DiskSpace space{};
    // Imposed figures apply only to a path on a mount; otherwise the host's file system is asked.
    if (auto imposed = FileLayer::instance().faults().freeSpace(resolved->mount);
        imposed && !resolved->mount.empty()) {
        space = *imposed;
    } else {
        struct statvfs disk {};
        if (::statvfs(resolved->host.string().c_str(), &disk) != 0) {
            SetLastError(ERROR_NOT_READY);
            return FALSE;
        }
        // The counts are in units of f_frsize, and f_bavail leaves out blocks reserved for
        // privileged users, which f_bfree includes. Widening comes before the multiplication:
        // 2000000 blocks of 4096 bytes already exceed 32 bits.
        space.availableToCaller = static_cast<ULONGLONG>(disk.f_bavail) * disk.f_frsize;
        space.total = static_cast<ULONGLONG>(disk.f_blocks) * disk.f_frsize;
        space.totalFree = static_cast<ULONGLONG>(disk.f_bfree) * disk.f_frsize;
    }
    // Each result is optional, and a null pointer skips it.
    if (availableToCaller) availableToCaller->QuadPart = space.availableToCaller;
    if (total) total->QuadPart = space.total;
    if (totalFree) totalFree->QuadPart = space.totalFree;
    return TRUE;
}

DWORD GetFileSize(HANDLE handle, LPDWORD sizeHigh) {
    auto file = hostFileOf(handle);
    ULONGLONG size = 0;
    if (!file || !file->size(size)) {
        return INVALID_FILE_SIZE;
    }
    if (sizeHigh) {
        *sizeHigh = static_cast<DWORD>(size >> 32);
    }
    // A size whose low half is 0xFFFFFFFF looks just like INVALID_FILE_SIZE. Clearing the last
    // error lets the caller tell the two apart.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size);
}

DWORD SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD method) {
    auto file = hostFileOf(handle);
    if (!file) {
        return INVALID_SET_FILE_POINTER;
    }
    // With a high half, the low half must count as unsigned: high 1 and low 0x80000000 make
    // 0x180000000, where sign extension would overwrite the high half. Without one, distance keeps
    // its sign, so -1 moves back one byte.
    LONGLONG move = distanceHigh ? ((static_cast<LONGLONG>(*distanceHigh) << 32) |
                                    static_cast<DWORD>(distance))
                                 : distance;
    ULONGLONG position = 0;
    if (!file->seek(move, method, position)) {
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh) {
        *distanceHigh = static_cast<LONG>(position >> 32);
    }
    // As in GetFileSize, a valid low half may equal the failure value, so success is also told
    // through the last error.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(position);
}

BOOL SetEndOfFile(HANDLE handle) {
    auto file = hostFileOf(handle);
    return file ? file->endHere() : FALSE;
}

BOOL FlushFileBuffers(HANDLE handle) {
    auto file = hostFileOf(handle);
    return file ? file->flush() : FALSE;
}

DWORD GetModuleFileNameW(HMODULE, LPWSTR buffer, DWORD size) {
    FileLayer& layer = FileLayer::instance();
    std::wstring folder = layer.programFolderName();
    // The folder's first character decides the style: a name starting with "/" is continued with
    // "/", others with a backslash.
    wchar_t separator = (!folder.empty() && folder[0] == L'/') ? L'/' : L'\\';
    if (folder.empty() || folder.back() != separator) {
        folder += separator;
    }
    std::wstring path = folder + layer.executableName();
    // Size 0 has to leave here, since size - 1 below would wrap around.
    if (buffer == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // A short buffer gets the path cut and terminated, and the call reports the whole size.
    if (path.size() >= size) {
        // A path of 20 characters in a buffer of 10 leaves 9 characters and the terminator, and
        // returns 10.
        std::wmemcpy(buffer, path.c_str(), size - 1);
        buffer[size - 1] = L'\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::wmemcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
    std::error_code error;
    fs::path cwd = fs::current_path(error);
    if (error) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    // The host's folder is reported as it stands, not turned back into a device path.
    return copyOut(fromUtf8Bytes(cwd.string()), buffer, size);
}
