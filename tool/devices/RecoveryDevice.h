#pragma once
// A chip in recovery mode, reached through the recovery driver: a firmware image is written to
// it as a plain byte stream. Created by the recovery class; used on the calling operation's
// thread.

#include <string>

#include "platform/kernel/UniqueHandle.h"
#include "tool/devices/Device.h"

class QsFwComponent;

class RecoveryDevice : public Device {
public:
    static constexpr DWORD chunkSize = 4096;

    RecoveryDevice(DeviceClass* owner, DEVINST devInst, const std::wstring& path);
    ~RecoveryDevice() override;

    // Opens the recovery driver's interface; 0 or the system error.
    DWORD Open();
    // 0 or the system error of the close; nothing to do when closed.
    DWORD Close();
    // Writes the image in chunks of at most 4096 bytes, reporting the position after each.
    DWORD Download(const QsFwComponent& image, const NotifyFunctor& progress);
    // Waits n seconds on a timer of its own while serving the thread's window messages: 121 when
    // the time is up, 0 on an I/O completion, 995 after a quit message.
    DWORD WaitSeconds(DWORD seconds);

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};
