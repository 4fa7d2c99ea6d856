#pragma once
// Whole HID reports over one open device handle, each transfer overlapped and bounded: a report
// the device never answers ends the wait when a timer private to that wait fires (121), and the
// pending transfer is cancelled and drained before the call returns, so its buffer is never
// written afterwards. While it waits, the calling thread serves its window messages; a quit
// message ends the wait with 995.
//
// Also reads a HID device's capabilities the way the device layer's HID kinds open a device.

#include <string>
#include <vector>

#include "platform/desktop/Hid.h"
#include "platform/kernel/OverlappedIo.h"
#include "platform/kernel/UniqueHandle.h"
#include "platform/kernel/WinTypes.h"

// Opens the path for overlapped use, reads the capabilities through "hid.dll" by name and closes
// again: 0, or the last error of the failing call, 31 when the preparsed data fails without one,
// HIDP_STATUS_INVALID_PREPARSED_DATA when the capability call does not report success.
DWORD ReadHidCapabilities(const std::wstring& path, HIDP_CAPS& caps);

class HidTransport {
public:
    // `context` goes into the overlapped record's event field; the transfers do not use it.
    explicit HidTransport(void* context = nullptr);
    ~HidTransport();
    HidTransport(const HidTransport&) = delete;
    HidTransport& operator=(const HidTransport&) = delete;

    // Opens the device path for reading and writing, shared, existing only, overlapped: 0 or the
    // system's error.
    DWORD Open(const std::wstring& path);
    void Close();

    // Writes the whole report; reads one whole input report into `report` (its size is the
    // input report length). 0, the transfer's own error, or the wait's result: 121 time-out,
    // 995 quit or abandoned, the system's error of a failed wait, 29 anything else.
    DWORD Write(const std::vector<BYTE>& report, UINT timeoutSeconds);
    DWORD Read(std::vector<BYTE>& report, UINT timeoutSeconds);

private:
    DWORD Finish(BOOL started, UINT timeoutSeconds);
    DWORD Wait(UINT timeoutSeconds);
    void CancelAndDrain();

    platform::UniqueHandle<> m_handle;
    OVERLAPPED m_overlapped{};
};
