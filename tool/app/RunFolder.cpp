#include "tool/app/RunFolder.h"

#include "platform/files/FileApi.h"

namespace ostrel {

std::wstring runFolder() {
    // Asked for its size first: a folder deep in a tree has a path longer than MAX_PATH.
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    std::wstring folder(size, L'\0');
    const DWORD length = size > 0 ? GetCurrentDirectoryW(size, folder.data()) : 0;
    folder.resize(length > 0 && length < size ? length : 0);
    return folder;
}

std::wstring runFolderPath(const std::wstring& name) { return runFolder() + L"\\" + name; }

}  // namespace ostrel
