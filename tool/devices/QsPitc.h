#pragma once
// Loads a programming image into a chip's recovery boot loader over HID and sends the image's
// commands once it runs, keeping a readable response after each call: the command's own text,
// and for a failed status the status report and the device's sense. Never throws: results and
// the response text carry every failure. Does not own the device.

#include <string>

#include "tool/devices/Device.h"
#include "tool/devices/api/QsFwComponent.h"

class HidDevice;

namespace api {
class QsApi;
}

class QsPitc {
public:
    QsPitc(HidDevice& device, const std::wstring& image, int sourceMode, WORD language);
    virtual ~QsPitc() = default;
    QsPitc(const QsPitc&) = delete;
    QsPitc& operator=(const QsPitc&) = delete;

    // How long each report of the commands this sends may take, in seconds: a list's command
    // bounds its own load. The commands' own (30 s) unless set.
    void SetTimeout(UINT seconds) { m_timeout = seconds; }

    // 0, the image's load error, a system error code or the device's sense code.
    DWORD DownloadPitc(const Device::NotifyFunctor& progress);
    // 0, a system error code, or the sense code after a failed status; the status itself when
    // the device gives no sense code, so that a failed status never reads as success.
    DWORD SendCommand(api::QsApi& command);

    const std::wstring& GetResponseText() const { return m_responseText; }
    // The status byte the device gave the last command (0 passed), and its sense code after a
    // failed status (0 when none was read).
    BYTE GetDeviceStatus() const { return m_status; }
    DWORD GetSenseCode() const { return m_sense; }
    const QsFwComponent& GetImage() const { return m_image; }

private:
    HidDevice& m_device;
    QsFwComponent m_image;
    std::wstring m_responseText;
    BYTE m_status = 0;
    DWORD m_sense = 0;
    UINT m_timeout = 0;
};
