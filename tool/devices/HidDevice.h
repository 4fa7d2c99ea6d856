#pragma once
// A chip's recovery boot loader ("ZOVA") or the programming image it started ("PITC"), reached as
// a HID device: each command goes out as a command report (signature, tag, transfer length,
// flags and the 16-byte command block), its data in data reports of either direction, and comes
// back with a status report. The command's family picks the protocol. The device reads its
// report lengths once, at creation; between commands it holds no handle.

#include <atomic>
#include <string>
#include <vector>

#include "platform/desktop/Hid.h"
#include "tool/devices/Device.h"

class HidTransport;
// Report ids and signature of one of the two protocols.
struct HidReportProtocol;

class HidDevice : public Device {
public:
    // Reports shorter than these cannot carry a command block or a status byte.
    static constexpr std::size_t minOutputReport = 32;
    static constexpr std::size_t minInputReport = 14;

    // Status bytes of a status report.
    static constexpr BYTE statusPassed = 0;
    static constexpr BYTE statusFailed = 1;
    static constexpr BYTE statusPhaseError = 2;

    HidDevice(DeviceClass* owner, DEVINST devInst, const std::wstring& path);

    // 0 once the command, data and status reports were exchanged, whatever the status says;
    // else 8 without report buffers, 24 without an output report, 121 when a report did not come
    // in time, 995 after a quit message, or the system's error of the open or of a transfer.
    DWORD SendCommand(api::QsApi& command, BYTE* status = nullptr) override;
    DWORD ResetChip() override;
    // The status of the last command as a line of text.
    virtual std::wstring GetResponseText();

    // Kind 2 chips answer their security configuration once, each report within the time-out
    // (seconds); other kinds keep -1.
    static constexpr UINT securityTimeout = 30;
    INT32 GetSecurityMode(UINT timeoutSeconds = securityTimeout);
    // Why a kind 2 chip's security configuration could not be read (the chip left, never
    // answered): 0 when it answered or was not asked. Its -1 is then no answer of the chip.
    DWORD GetSecurityModeError() const { return m_securityError; }
    // 1 or 2 by the USB ids of the chip line's two recovery devices; 0 while not recognised.
    int GetChipKind();

    // Why the device has no report buffers (0 when it has them).
    DWORD GetOpenError() const { return m_openError; }
    const HIDP_CAPS& GetCapabilities() const { return m_caps; }

private:
    DWORD RunPhases(HidTransport& transport, api::QsApi& command, const HidReportProtocol& protocol,
                    NotifyStruct& record);
    // The answer, or the error of the exchange that failed (-1 kept then).
    DWORD ReadSecurityMode(INT32& answer, UINT timeoutSeconds);

    HIDP_CAPS m_caps{};
    DWORD m_openError = 0;
    std::vector<BYTE> m_input;
    std::vector<BYTE> m_output;
    BYTE m_status = 0;
    int m_chipKind = 0;
    INT32 m_securityMode = -1;
    DWORD m_securityError = 0;
    bool m_securityRead = false;

    static std::atomic<DWORD> s_commandTag;
};
