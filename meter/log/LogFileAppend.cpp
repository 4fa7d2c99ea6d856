#include "meter/log/LogFileAppend.h"

#include "platform/files/FileApi.h"
#include "platform/kernel/Kernel.h"

namespace LogFileAppend {

namespace {

// The end of the last whole line among the first `written` bytes.
std::size_t wholeLinesIn(std::string_view lines, std::size_t written) {
    const std::size_t lastFeed = lines.substr(0, written).rfind('\n');
    return lastFeed == std::string_view::npos ? 0 : lastFeed + 1;
}

}  // namespace

Result appendWholeLines(HANDLE file, std::string_view lines) {
    DWORD written = 0;
    const BOOL ok =
        WriteFile(file, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
    if (ok && written == lines.size()) {
        return Result{lines.size(), ERROR_SUCCESS};
    }
    const DWORD error = ok ? ERROR_DISK_FULL : GetLastError();
    const std::size_t kept = wholeLinesIn(lines, written);
    // A disk that went takes no cut either; the file then ends where the write stopped.
    if (kept < written) {
        LONG back = -static_cast<LONG>(written - kept);
        if (SetFilePointer(file, back, nullptr, FILE_CURRENT) != INVALID_SET_FILE_POINTER) {
            SetEndOfFile(file);
        }
    }
    return Result{kept, error};
}

}  // namespace LogFileAppend
