#include "tool/devices/HidTransport.h"

#include "platform/desktop/SystemLibraries.h"
#include "platform/kernel/Apc.h"
#include "platform/kernel/Devices.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/WaitableTimers.h"
#include "tool/devices/FailureCause.h"
#include "tool/devices/MessagePumpWait.h"

namespace {

// The last error of a path that is not there says the chip left.
HANDLE openOverlapped(const std::wstring& path) {
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    FailureCause::OfDeviceOpen(GetLastError());
    return nullptr;
}

// The record is filled by the system before the routine runs; the waiter reads it there.
void transferDone(DWORD, DWORD, LPOVERLAPPED) {}

bool pending(const OVERLAPPED& overlapped) { return overlapped.Internal == ERROR_IO_PENDING; }

}  // namespace

DWORD ReadHidCapabilities(const std::wstring& path, HIDP_CAPS& caps) {
    platform::UniqueHandle<> device(openOverlapped(path));
    if (!device) return GetLastError();
    using namespace platform::desktop;
    HMODULE hid = loadSystemLibrary(L"hid.dll");
    if (!hid) return GetLastError();
    auto getPreparsed = procAs<BOOLEAN (*)(HANDLE, PHIDP_PREPARSED_DATA*)>(systemProcAddress(hid, "HidD_GetPreparsedData"));
    auto freePreparsed = procAs<BOOLEAN (*)(PHIDP_PREPARSED_DATA)>(systemProcAddress(hid, "HidD_FreePreparsedData"));
    auto getCaps = procAs<NTSTATUS (*)(PHIDP_PREPARSED_DATA, PHIDP_CAPS)>(systemProcAddress(hid, "HidP_GetCaps"));
    if (!getPreparsed || !freePreparsed || !getCaps) return GetLastError();
    PHIDP_PREPARSED_DATA data = nullptr;
    SetLastError(ERROR_SUCCESS);
    if (!getPreparsed(device.get(), &data)) {
        const DWORD error = GetLastError();
        return error ? error : ERROR_GEN_FAILURE;
    }
    const NTSTATUS status = getCaps(data, &caps);
    freePreparsed(data);
    return status == HIDP_STATUS_SUCCESS ? ERROR_SUCCESS : static_cast<DWORD>(HIDP_STATUS_INVALID_PREPARSED_DATA);
}

HidTransport::HidTransport(void* context) { m_overlapped.hEvent = context; }

HidTransport::~HidTransport() { Close(); }

DWORD HidTransport::Open(const std::wstring& path) {
    Close();
    m_handle.reset(openOverlapped(path));
    return m_handle ? ERROR_SUCCESS : GetLastError();
}

void HidTransport::Close() { m_handle.reset(); }

DWORD HidTransport::Write(const std::vector<BYTE>& report, UINT timeoutSeconds) {
    const BOOL started = WriteFileEx(m_handle.get(), report.data(), static_cast<DWORD>(report.size()),
                                     &m_overlapped, &transferDone);
    return Finish(started, timeoutSeconds);
}

DWORD HidTransport::Read(std::vector<BYTE>& report, UINT timeoutSeconds) {
    const BOOL started = ReadFileEx(m_handle.get(), report.data(), static_cast<DWORD>(report.size()),
                                    &m_overlapped, &transferDone);
    return Finish(started, timeoutSeconds);
}

DWORD HidTransport::Finish(BOOL started, UINT timeoutSeconds) {
    if (!started) return GetLastError();
    if (DWORD waited = Wait(timeoutSeconds)) {
        CancelAndDrain();
        return waited;
    }
    // A transfer that completed with an error has failed, whatever the wait says.
    return static_cast<DWORD>(m_overlapped.Internal);
}

DWORD HidTransport::Wait(UINT timeoutSeconds) {
    platform::UniqueHandle<> timer(CreateWaitableTimerW(nullptr, TRUE, nullptr));
    if (!timer) return GetLastError();
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(timeoutSeconds) * 10'000'000;
    if (!SetWaitableTimer(timer.get(), &due, 0, nullptr, nullptr, FALSE)) return GetLastError();
    // Another routine of this thread may end a round; only this transfer's completion ends it.
    while (pending(m_overlapped)) {
        if (DWORD result = devices::waitPumpingMessages(timer.get(), devices::WaitMeaning::timer)) {
            return result;
        }
    }
    return ERROR_SUCCESS;
}

void HidTransport::CancelAndDrain() {
    CancelIo(m_handle.get());
    // The cancelled transfer's routine is queued to this thread: run it now, so that it never
    // ends a later wait.
    for (int round = 0; pending(m_overlapped) && round < 100; ++round) {
        platform::kernel::waitAlertable({}, round == 0 ? 0 : 10);
    }
}
