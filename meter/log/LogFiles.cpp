#include "meter/log/LogFiles.h"

#include <cwchar>
#include <unordered_set>

#include "platform/files/CaseFold.h"
#include "platform/files/FileApi.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/Kernel.h"

using platform::files::foldCase;
using platform::kernel::formatW;

namespace LogFiles {

namespace {

constexpr const wchar_t* diskRoots[] = {L"\\Removable Disk", L"\\Removable Disk2"};

// Creating the folder both makes sure it exists and tells whether its disk is there.
bool presentFolder(const std::wstring& path) {
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// Calls onEntry with the data of each entry (file or folder) the search pattern finds.
template <class OnEntry>
void forEachEntry(const std::wstring& pattern, OnEntry&& onEntry) {
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        onEntry(data);
    } while (FindNextFileW(search, &data));
    FindClose(search);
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
    // One search of the folder for every name the base could take, rather than one per number
    // tried: a disk that holds many logs of one head would otherwise be searched again and again.
    std::unordered_set<std::wstring> taken;
    forEachEntry(formatW(L"%s\\%s_*.txt", folder.c_str(), baseName.c_str()),
                 [&](const WIN32_FIND_DATAW& entry) { taken.insert(foldCase(entry.cFileName)); });
    for (unsigned n = 1;; ++n) {
        const std::wstring name = formatW(L"%s_%02u.txt", baseName.c_str(), n);
        if (taken.count(foldCase(name)) == 0) {
            return folder + L'\\' + name;
        }
    }
}

std::vector<std::wstring> listLogFiles(const std::wstring& folder) {
    std::vector<std::wstring> names;
    forEachEntry(folder + L"\\*.txt", [&](const WIN32_FIND_DATAW& entry) {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            names.emplace_back(entry.cFileName);
        }
    });
    return names;
}

}  // namespace LogFiles
