/*
 * Writes a firmware image to a recovery-mode chip through a plain file handle, and offers a timed
 * wait that keeps the thread's messages served. Download opens the handle, sends the chunks in
 * order and closes it again; the destructor closes whatever Open left open.
 */
#include "tool/devices/RecoveryDevice.h"

#include <algorithm>
#include <vector>

#include "platform/kernel/Devices.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/WaitableTimers.h"
#include "tool/devices/MessagePumpWait.h"
#include "tool/devices/api/QsFwComponent.h"

RecoveryDevice::RecoveryDevice(DeviceClass* owner, DEVINST devInst, const std::wstring& devicePath)
    : Device(owner, devInst, devicePath) {}

RecoveryDevice::~RecoveryDevice() { Close(); }

DWORD RecoveryDevice::Open() {
    m_handle = CreateFileW(path.Get().c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (m_handle == INVALID_HANDLE_VALUE || m_handle == nullptr) {
        // Both failure values become INVALID_HANDLE_VALUE, the one value Close takes for closed.
        m_handle = INVALID_HANDLE_VALUE;
        return GetLastError();
    }
    return ERROR_SUCCESS;
}

DWORD RecoveryDevice::Close() {
    if (m_handle == INVALID_HANDLE_VALUE) {
        return ERROR_SUCCESS;
    }
    BOOL closed = CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
    return closed ? ERROR_SUCCESS : GetLastError();
}

DWORD RecoveryDevice::Download(const QsFwComponent& image, const NotifyFunctor& progress) {
    if (DWORD error = Open()) {
        return error;
    }
    NotifyStruct record(L"RecoveryDevice::Download()", 2, 0);
    const BYTE* data = image.GetData();
    const DWORD size = image.GetDataSize();
    std::vector<BYTE> chunk(chunkSize);
    DWORD writeError = ERROR_SUCCESS;
    // The last chunk may be short: 10000 bytes go out as 4096, 4096 and 1808. An empty image
    // writes nothing and reports no progress.
    for (DWORD offset = 0; offset < size; offset += chunkSize) {
        const DWORD length = std::min(chunkSize, size - offset);
        std::fill(chunk.begin(), chunk.end(), 0xFF);
        std::copy_n(data + offset, length, chunk.begin());
        DWORD written = 0;
        if (!WriteFile(m_handle, chunk.data(), length, &written, nullptr)) {
            // Read before Close, which could replace the thread's last error. A write error takes
            // precedence over a close error.
            writeError = GetLastError();
            break;
        }
        record.position += static_cast<std::int32_t>(length);
        progress(record);
    }
    DWORD closeError = Close();
    return writeError != ERROR_SUCCESS ? writeError : closeError;
}

DWORD RecoveryDevice::WaitSeconds(DWORD seconds) {
    platform::UniqueHandle<> timer(CreateWaitableTimerW(nullptr, TRUE, nullptr));
    if (!timer) {
        return GetLastError();
    }
    LARGE_INTEGER due;
    // A negative due time is relative, in units of 100 ns: 3 seconds become -30,000,000. The
    // period of 0 below makes the timer fire once.
    due.QuadPart = -static_cast<LONGLONG>(seconds) * 10'000'000;
    if (!SetWaitableTimer(timer.get(), &due, 0, nullptr, nullptr, FALSE)) {
        return GetLastError();
    }
    return waitPumpingMessages(timer.get(), devices::WaitMeaning::timer);
}
