#include "meter/log/LogFiles.h"

#include <algorithm>
#include <cwchar>
#include <string_view>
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
constexpr const wchar_t* logFolderName = L"\\Log Files";

// Creating the folder both makes sure it exists and tells whether its disk is there. A name that
// is there already must be a folder: a file or a link to nothing in its place holds no logs.
bool presentFolder(const std::wstring& path) {
    if (CreateDirectoryW(path.c_str(), nullptr))
        return true;
    if (GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A file's entry: neither a folder nor a link that leads nowhere.
bool isFile(const WIN32_FIND_DATAW& entry) {
    return (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
           0;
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

bool isDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

// The run of digits from `begin`, without its leading zeros (a lone "0" stays): two numbers
// compare by length first, then digit by digit, however long they are.
std::wstring_view numberAt(std::wstring_view text, std::size_t begin, std::size_t& end) {
    end = begin;
    while (end < text.size() && isDigit(text[end])) ++end;
    while (begin + 1 < end && text[begin] == L'0') ++begin;
    return text.substr(begin, end - begin);
}

// Names in the order of their numbers: a run of digits compares by its value, any other character
// ignoring case. So a head's "_9.txt" comes before its "_10.txt" and "_99.txt" before "_100.txt",
// and the logs of one head stay together.
int compareByNumbers(std::wstring_view a, std::wstring_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const std::wstring_view x = numberAt(a, i, i);
            const std::wstring_view y = numberAt(b, j, j);
            if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
            if (const int order = x.compare(y)) return order;
            continue;
        }
        const wchar_t x = foldCase(a[i++]);
        const wchar_t y = foldCase(b[j++]);
        if (x != y) return x < y ? -1 : 1;
    }
    return (i < a.size()) - (j < b.size());
}

bool isUnsafe(wchar_t c) {
    return c < 0x20 || c == 0x7F || std::wcschr(L"\\/:*?\"<>|", c) != nullptr;
}

}  // namespace

std::optional<std::wstring> logDisk() {
    for (const wchar_t* root : diskRoots) {
        if (presentFolder(std::wstring(root) + logFolderName)) {
            return root;
        }
    }
    return std::nullopt;
}

std::optional<std::wstring> logFolder() {
    if (auto disk = logDisk()) {
        return *disk + logFolderName;
    }
    return std::nullopt;
}

std::uint64_t checkLogDisk() {
    const auto disk = logDisk();
    if (!disk) return 0;
    ULARGE_INTEGER available{}, total{}, free{};
    return GetDiskFreeSpaceExW(disk->c_str(), &available, &total, &free) ? available.QuadPart : 0;
}

std::wstring diskOf(const std::wstring& path) {
    const std::wstring folded = foldCase(path);
    for (const wchar_t* root : diskRoots) {
        const std::wstring prefix = foldCase(std::wstring(root) + L'\\');
        if (folded.compare(0, prefix.size(), prefix) == 0) {
            return path.substr(0, prefix.size() - 1);
        }
    }
    return {};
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
        if (isFile(entry)) {
            names.emplace_back(entry.cFileName);
        }
    });
    // Names that only differ in leading zeros or case still get one order, whatever the folder's.
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        const int order = compareByNumbers(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}

}  // namespace LogFiles
