/*
 * Reads the whole of gui.json from the folder of the running executable. The folder is cut out of
 * the module path, and the file's size sets the buffer that a single read fills.
 */
#include "meter/ui/module/ScriptDocumentFile.h"

#include <memory>

#include "meter/core/FatalCheck.h"
#include "platform/files/FileApi.h"
#include "platform/kernel/UniqueHandle.h"

namespace Ui {

std::wstring executableDirectory() {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    // A path too long for the buffer makes the call return MAX_PATH with the last place taken by
    // the terminator, so MAX_PATH - 1 characters are kept. A failed call returns 0 and leaves the
    // path empty.
    const std::wstring path(buffer, length < MAX_PATH ? length : MAX_PATH - 1);
    const std::size_t cut = path.rfind(L'\\');
    // For "\Veltrix\meter.exe" the cut is 8 and nine characters stay, "\Veltrix\", so a file name
    // can be appended directly.
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

std::vector<char> readScriptDocumentFile() {
    platform::UniqueHandle<> jsonFile(
        checkWin32Handle(CreateFileW((executableDirectory() + L"gui.json").c_str(), GENERIC_READ,
                                     FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
                         "CreateFile((executableDirectory() + L\"gui.json\").c_str(), "
                         "GENERIC_READ, FILE_SHARE_READ, NULL, "
                         "OPEN_EXISTING, 0, NULL)",
                         "UiModule", __LINE__));
    DWORD size = GetFileSize(jsonFile.get(), nullptr);
    if (size == INVALID_FILE_SIZE) {
        size = 0;  // then the read finds nothing and the parse says so
    }
    std::vector<char> jsonBuffer(size);
    DWORD readCount = 0;
    checkWin32Result(ReadFile(jsonFile.get(), jsonBuffer.data(), size, &readCount, nullptr),
                     "ReadFile(jsonFile.get(), jsonBuffer.get(), size, &readCount, NULL)",
                     "UiModule", __LINE__);
    // What was actually read bounds the text.
    jsonBuffer.resize(readCount);
    return jsonBuffer;
}

}  // namespace Ui
