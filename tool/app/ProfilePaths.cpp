/*
 * Checks and splits path texts, and asks the system for the executable's path and for the form of
 * a path to show. Both separators count wherever a path is split.
 */
#include "tool/app/ProfilePaths.h"

#include "platform/files/FileApi.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/Utf8.h"

namespace ostrel {

bool staysInside(const std::wstring& name) {
    if (name.empty() || name[0] == L'\\' || name[0] == L'/' ||
        name.find(L':') != std::wstring::npos) {
        return false;
    }
    std::size_t pos = 0;
    // Running up to and including the size checks the last part too, even an empty one after a
    // final separator. "a\.." splits into "a" and "..", and is refused.
    while (pos <= name.size()) {
        std::size_t end = name.find_first_of(L"\\/", pos);
        if (end == std::wstring::npos) {
            end = name.size();
        }
        std::wstring part = name.substr(pos, end - pos);
        if (part == L"." || part == L"..") {
            return false;
        }
        pos = end + 1;
    }
    return true;
}

std::wstring folderOf(const std::wstring& path) {
    std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring executablePath() {
    // The call fills the buffer and says so when the path does not fit: a folder deep in a tree
    // has a path longer than MAX_PATH.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A length equal to the buffer's size means the path was cut, so the buffer doubles and
        // the call is repeated. A failed call returns 0 and gives an empty path.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring shownPath(const std::wstring& path) {
    const auto host = platform::files::hostPath(path);
    return host ? platform::kernel::fromUtf8Bytes(host->string()) : path;
}

}  // namespace ostrel
