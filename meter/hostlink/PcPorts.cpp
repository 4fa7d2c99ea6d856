/*
 * Opens and sets up the USB function and the RS232 port, and writes text lines to the latter. The
 * USB calls report failure with INVALID_HANDLE_VALUE, while openSerialPort returns null, which
 * writeSerialLine accepts as "no port". Reads and writes on these handles block, as none is opened
 * for overlapped use, and closing a returned handle is left to the caller.
 */
#include "meter/hostlink/PcPorts.h"

#include "meter/core/FatalCheck.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/LastError.h"

namespace pcu {

HANDLE openControlPipe() {
    return CreateFileW(L"PCU0:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

HANDLE openStreamPipe() {
    HANDLE pipe = CreateFileW(L"PCU0:", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return pipe;
    DWORD value = 1;
    if (!DeviceIoControl(pipe, IOCTL_SET_STREAM_PIPE, &value, sizeof value, nullptr, 0, nullptr,
                         nullptr)) {
        // CloseHandle may change the last error, so the reason for the failure is saved and put
        // back for the caller.
        const DWORD error = GetLastError();
        CloseHandle(pipe);
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    return pipe;
}

bool getAttachEvents(HANDLE controlPipe, HANDLE& attachEvent, HANDLE& detachEvent) {
    HANDLE events[2] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE};
    DWORD returned = 0;
    // Success needs both handles: an answer of any other length counts as failure, so the caller
    // gets two events or none.
    const bool ok = DeviceIoControl(controlPipe, IOCTL_GET_ATTACH_EVENTS, nullptr, 0, events,
                                    sizeof events, &returned, nullptr) &&
                    returned == sizeof events;
    attachEvent = ok ? events[0] : INVALID_HANDLE_VALUE;
    detachEvent = ok ? events[1] : INVALID_HANDLE_VALUE;
    return ok;
}

}  // namespace pcu

DCB makeLineSettings(std::uint32_t baudRate) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    switch (baudRate) {
        case CBR_4800:
        case CBR_9600:
        case CBR_19200:
        case CBR_38400:
        case CBR_57600:
            dcb.BaudRate = baudRate;
            break;
        // Unlisted speeds fall back instead of failing: 14400 gives 115200.
        default:
            dcb.BaudRate = CBR_115200;
            break;
    }
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    return dcb;
}

COMMTIMEOUTS makeLineTimeouts() {
    // The last two values are 1 ms per byte and 1 ms on top, so a 100-byte write may take 101 ms.
    return COMMTIMEOUTS{MAXDWORD, MAXDWORD - 1, MAXDWORD, 1, 1};
}

HANDLE openSerialPort(std::uint32_t baudRate) {
    HANDLE port = CreateFileW(L"COM2:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        port = nullptr;
    } else {
        DCB dcb = makeLineSettings(baudRate);
        if (!SetCommState(port, &dcb)) {
            const DWORD error = GetLastError();
            NKDbgPrintfW(L"SetCommStateFAILED: GetLastError() == %u\r\n", error);
            CloseHandle(port);
            // Restored after the debug print and CloseHandle, because the message below reads
            // GetLastError again.
            SetLastError(error);
            port = nullptr;
        } else {
            COMMTIMEOUTS timeouts = makeLineTimeouts();
            SetCommTimeouts(port, &timeouts);
        }
    }
    if (port == nullptr) {
        NKDbgPrintfW(L"\r\nCOM PORT - RS232 is not Established. GetLastError() == %u\r\n",
                     GetLastError());
    }
    return port;
}

bool writeSerialLine(HANDLE port, const std::string& text, DWORD& sent) {
    sent = 0;
    // Tested before the text is, so without a port even an empty text is an ordinary failure and
    // not a fatal one.
    if (port == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    checkCondition(!text.empty(), "!str.empty()", "PcCommsModule", __LINE__);
    // Only a final LF gives way to CR LF: a text without one keeps every character.
    const DWORD body = static_cast<DWORD>(text.back() == '\n' ? text.size() - 1 : text.size());
    DWORD bodySent = 0;
    // A lone "\n" has no body, so only the line end is written. The line end is also tried after a
    // failed body.
    const bool bodyOk = body == 0 || WriteFile(port, text.data(), body, &bodySent, nullptr);
    DWORD endSent = 0;
    const bool endOk = WriteFile(port, "\r\n", 2, &endSent, nullptr) != FALSE;
    // For "*1\n" the body is 2 bytes and 4 go out, yet `sent` is 3, the text's length. The result
    // ignores the counts, so a body cut short shows only in `sent`.
    sent = bodySent == body ? static_cast<DWORD>(text.size()) : bodySent;
    return bodyOk && endOk;
}
