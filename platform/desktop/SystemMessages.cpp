/*
 * Turns numeric system error codes into English texts from a fixed table, without asking the
 * operating system. FormatMessageW offers this in the shape of the Windows call but serves only
 * the system-message case with a buffer supplied by the caller. systemMessageText wraps it for
 * code that wants a plain string, dropping the line end that the call appends. Unknown codes
 * produce an error in the first and an empty string in the second.
 */
#include "platform/desktop/SystemMessages.h"

#include <cwchar>
#include <map>
#include <string>

#include "platform/kernel/LastError.h"

namespace {

// Built once on first use and only read afterwards. Texts are stored without a line end, which
// FormatMessageW adds, so a new entry must not bring its own.
const std::map<DWORD, const wchar_t*>& messageTable() {
    static const std::map<DWORD, const wchar_t*> table = {
        {0, L"The operation completed successfully."},
        {1, L"Incorrect function."},
        {2, L"The system cannot find the file specified."},
        {3, L"The system cannot find the path specified."},
        {5, L"Access is denied."},
        {6, L"The handle is invalid."},
        {8, L"Not enough storage is available to process this command."},
        {13, L"The data is invalid."},
        {14, L"Not enough storage is available to complete this operation."},
        {21, L"The device is not ready."},
        {24, L"The program issued a command but the command length is incorrect."},
        {29, L"The system cannot write to the specified device."},
        {30, L"The system cannot read from the specified device."},
        {31, L"A device attached to the system is not functioning."},
        {32, L"The process cannot access the file because it is being used by another process."},
        {50, L"The request is not supported."},
        {55, L"The specified network resource or device is no longer available."},
        {87, L"The parameter is incorrect."},
        {110, L"The system cannot open the device or file specified."},
        {111, L"The file name is too long."},
        {112, L"There is not enough space on the disk."},
        {120, L"This function is not supported on this system."},
        {121, L"The semaphore timeout period has expired."},
        {122, L"The data area passed to a system call is too small."},
        {126, L"The specified module could not be found."},
        {127, L"The specified procedure could not be found."},
        {161, L"The specified path is invalid."},
        {167, L"Unable to lock a region of a file."},
        {183, L"Cannot create a file when that file already exists."},
        {206, L"The filename or extension is too long."},
        {234, L"More data is available."},
        {259, L"No more data is available."},
        {266, L"The copy functions cannot be used."},
        {995, L"The I/O operation has been aborted because of either a thread exit or an "
              L"application request."},
        {997, L"Overlapped I/O operation is in progress."},
        {1067, L"The process terminated unexpectedly."},
        {1167, L"The device is not connected."},
        {1168, L"Element not found."},
        {1400, L"Invalid window handle."},
        {1460, L"This operation returned because the timeout period expired."},
        {1784, L"The supplied user buffer is not valid for the requested operation."},
    };
    return table;
}

}  // namespace

DWORD FormatMessageW(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPWSTR buffer, DWORD size,
                     va_list*) {
    // The system flag is required, and the modes that allocate the buffer or take the text from a
    // string or module are refused. Other flags pass without effect: the source, language and
    // argument list are ignored and inserts are never expanded.
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) ||
        (flags & (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_STRING |
                  FORMAT_MESSAGE_FROM_HMODULE)) ||
        buffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto it = messageTable().find(messageId);
    if (it == messageTable().end()) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    std::wstring text = std::wstring(it->second) + L"\r\n";
    // The size counts characters including the terminator, while the returned length leaves it
    // out. Code 5, "Access is denied.", has 17 characters and 19 with the line end, so it needs a
    // size of 20 and returns 19. A text that does not fit is not cut, and the buffer stays
    // unwritten.
    if (text.size() + 1 > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::wmemcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

namespace platform::desktop {

// On failure the last error is replaced by the one FormatMessageW sets, so a caller that still
// needs the original code must save it first.
std::wstring systemMessageText(DWORD error) {
    wchar_t buffer[261] = {};
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, buffer, 260, nullptr);
    // A failed call returns length 0, which makes this an empty string without a separate check.
    std::wstring text(buffer, length);
    // Removes just the trailing line end; the closing full stop stays, so code 5 gives "Access is
    // denied."
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) {
        text.pop_back();
    }
    return text;
}

}  // namespace platform::desktop
