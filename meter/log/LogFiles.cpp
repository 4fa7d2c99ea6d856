#include "meter/log/LogFiles.h"

#include <cwchar>

#include "platform/files/FileApi.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/Kernel.h"

using platform::kernel::formatW;

namespace LogFiles {

namespace {

constexpr const wchar_t* diskRoots[] = {L"\\Removable Disk", L"\\Removable Disk2"};

// Creating the folder both makes sure it exists and tells whether its disk is there.
bool presentFolder(const std::wstring& path) {
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool fileExists(const std::wstring& path) {
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW(path.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(search);
    return true;
}

bool isUnsafe(wchar_t c) {
    return c < 0x20 || c == 0x7F || std::wcschr(L"\\/:*?\"<>|", c) != nullptr;
}

}  // namespace

std::optional<std::wstring> logFolder() {
    for (const wchar_t* root : diskRoots) {
        std::wstring folder = std::wstring(root) + L"\\Log Files";
        if (presentFolder(folder)) {
            return folder;
        }
    }
    return std::nullopt;
}

std::uint64_t checkLogDisk() {
    for (const wchar_t* root : diskRoots) {
        if (!presentFolder(root)) continue;
        ULARGE_INTEGER available{}, total{}, free{};
        return GetDiskFreeSpaceExW(root, &available, &total, &free) ? available.QuadPart : 0;
    }
    return 0;
}

std::wstring safeBaseName(const std::wstring& serialNumber) {
    std::wstring name = serialNumber;
    for (wchar_t& c : name) {
        if (isUnsafe(c)) c = L'_';
    }
    return name;
}

std::wstring makeLogFileName(const std::wstring& folder, const std::wstring& baseName) {
    for (unsigned n = 1;; ++n) {
        std::wstring name = formatW(L"%s\\%s_%02u.txt", folder.c_str(), baseName.c_str(), n);
        if (!fileExists(name)) {
            return name;
        }
    }
}

std::vector<std::wstring> listLogFiles(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW((folder + L"\\*.txt").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            names.emplace_back(data.cFileName);
        }
    } while (FindNextFileW(search, &data));
    FindClose(search);
    return names;
}

}  // namespace LogFiles
