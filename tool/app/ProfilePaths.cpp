#include "tool/app/ProfilePaths.h"

#include "platform/files/FileSystem.h"
#include "platform/kernel/Utf8.h"

namespace ostrel {

bool staysInside(const std::wstring& name) {
    if (name.empty() || name[0] == L'\\' || name[0] == L'/' ||
        name.find(L':') != std::wstring::npos) {
        return false;
    }
    std::size_t pos = 0;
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

std::wstring shownPath(const std::wstring& path) {
    const auto host = platform::files::hostPath(path);
    return host ? platform::kernel::fromUtf8Bytes(host->string()) : path;
}

}  // namespace ostrel
