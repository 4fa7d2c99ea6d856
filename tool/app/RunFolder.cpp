#include "tool/app/RunFolder.h"

#include "platform/files/FileApi.h"

namespace ostrel {

std::wstring runFolderPath(const std::wstring& name) {
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
    return (length > 0 && length < MAX_PATH ? std::wstring(folder, length) : std::wstring()) + L"\\" + name;
}

}  // namespace ostrel
