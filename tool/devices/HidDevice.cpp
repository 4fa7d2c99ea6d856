/*
 * Runs commands over HID reports. SendCommand opens a transport, prepares and tags the command,
 * and RunPhases then sends the command report, moves the data and reads the status report.
 * ReadSecurityMode makes a similar exchange of its own, without a command object. Both work in
 * m_input and m_output, which the constructor sizes from the device's capabilities and leaves
 * empty on failure, so both check for that before they open anything. As the buffers are shared,
 * exchanges on one device must not overlap.
 */
#include "tool/devices/HidDevice.h"

#include <algorithm>

#include "platform/desktop/SystemMessages.h"
#include "platform/kernel/Bytes.h"
#include "platform/kernel/Format.h"
#include "tool/devices/DeviceText.h"
#include "tool/devices/FailureCause.h"
#include "tool/devices/HidTransport.h"
#include "tool/devices/api/HidPlainCommand.h"
#include "tool/devices/api/QsApi.h"
#include "tool/devices/api/UsbIds.h"

using platform::kernel::formatW;

struct HidReportProtocol {
    char signature[4];
    BYTE commandReport;
    BYTE dataOutReport;
    BYTE dataInReport;
    BYTE statusReport;
};

// One counter serves the commands of all HID devices; the atomic increment gives commands on
// different threads different tags. The first command gets 1.
std::atomic<DWORD> HidDevice::s_commandTag{0};

namespace {

constexpr HidReportProtocol zova{{'Z', 'O', 'V', 'A'}, 1, 2, 3, 4};
constexpr HidReportProtocol pitc{{'P', 'I', 'T', 'C'}, 5, 6, 7, 8};

constexpr BYTE commandFiller = 0xDB;
constexpr BYTE dataOutFiller = 0xFF;
constexpr BYTE flagDataIn = 0x80;
// 4 signature + 4 tag + 4 length + 1 flags + 2 zero bytes + 16 command block = 31. With the report
// id in front this makes the 32 bytes of minOutputReport.
constexpr std::size_t blockSize = 31;
// An index into the whole report, id included, which is why minInputReport is 14.
constexpr std::size_t statusByte = 13;

// The boot loader's protocol for its own family, the programming image's for any other.
const HidReportProtocol& protocolOf(const api::QsApi& command) {
    return command.GetFamily() == api::QsApi::familyHidZova ? zova : pitc;
}

// The system's text of an error code, at most 260 characters.
std::wstring systemMessage(DWORD code) {
    wchar_t text[260] = {};
    // No arguments are passed, so inserts such as %1 must be left alone. If the call fails, the
    // zeroed buffer yields an empty text.
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, 260,
                   nullptr);
    return text;
}

std::wstring errorSuffix(DWORD code) {
    return formatW(L" ERROR: %s (%d)", systemMessage(code).c_str(), static_cast<int>(code));
}

// The 31 bytes after the report id: signature, tag, transfer length, flags, command block.
void writeBlock(BYTE* at, const HidReportProtocol& protocol, DWORD tag, DWORD length, BYTE flags,
                const BYTE* cdb) {
    // Bytes 13 and 14 are written by no later line and stay 0.
    std::fill(at, at + blockSize, BYTE{0});
    std::copy(std::begin(protocol.signature), std::end(protocol.signature), at);
    platform::storeLe32(at + 4, tag);
    // Low byte first: a length of 512 goes out as 00 02 00 00.
    platform::storeLe32(at + 8, length);
    at[12] = flags;
    std::copy(cdb, cdb + 16, at + 15);
}

}  // namespace

HidDevice::HidDevice(DeviceClass* owner, DEVINST devInst, const std::wstring& devicePath)
    : Device(owner, devInst, devicePath) {
    m_openError = ReadHidCapabilities(path.Get(), m_caps);
    // Reports too short for a command block or a status byte are refused before any transfer.
    if (!m_openError && (m_caps.OutputReportByteLength < minOutputReport ||
                         m_caps.InputReportByteLength < minInputReport)) {
        // With an error set here the buffers below stay empty, and SendCommand answers 8 from then
        // on.
        m_openError = ERROR_BAD_LENGTH;
    }
    if (!m_openError) {
        m_input.resize(m_caps.InputReportByteLength);
        m_output.resize(m_caps.OutputReportByteLength);
    }
}

DWORD HidDevice::SendCommand(api::QsApi& command, BYTE* status) {
    m_status = statusPassed;
    NotifyStruct record(command.GetName(), command.GetDirection() == api::QsApi::directionFromDevice ? 1 : 2,
                        static_cast<std::int32_t>(command.GetTransferSize()));
    // The same record is sent at the start, after each data report and at the end, with its fields
    // updated in between.
    Notify(record);
    if (m_input.empty() || m_output.empty()) {
        record.error = ERROR_NOT_ENOUGH_MEMORY;
        record.text += L" ERROR: No report buffers.";
        Notify(record);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    HidTransport transport(this);
    if (DWORD error = transport.Open(path.Get())) {
        record.error = static_cast<std::int32_t>(error);
        record.text += errorSuffix(error);
        Notify(record);
        return error;
    }
    command.PrepareCommand();
    // The tag has to be set before RunPhases, which writes it into the command report and compares
    // the status report with it.
    command.SetTag(++s_commandTag);
    const DWORD error = RunPhases(transport, command, protocolOf(command), record);
    // Closed before the final Notify, so that a listener is called when this exchange no longer
    // holds the device.
    transport.Close();
    if (error) {
        record.error = static_cast<std::int32_t>(error);
        record.text += errorSuffix(error);
        Notify(record);
        return error;
    }
    if (status) *status = m_status;
    record.inProgress = false;
    // A failed status appears here and in `status`, while the return value is still 0: callers
    // that care must look at the status too.
    record.error = m_status;
    Notify(record);
    return ERROR_SUCCESS;
}

DWORD HidDevice::RunPhases(HidTransport& transport, api::QsApi& command, const HidReportProtocol& protocol,
                           NotifyStruct& record) {
    const UINT timeout = command.GetTimeout();
    const UINT size = command.GetTransferSize();
    const bool fromDevice = command.GetDirection() == api::QsApi::directionFromDevice;

    std::fill(m_output.begin(), m_output.end(), commandFiller);
    m_output[0] = protocol.commandReport;
    // The block covers bytes 1 to 31; in a longer report the bytes from 32 on keep the filler.
    writeBlock(&m_output[1], protocol, command.GetTag(), size, fromDevice ? flagDataIn : 0, command.GetCdb());
    if (DWORD error = transport.Write(m_output, timeout)) return error;

    if (size != 0) {
        const UINT inPayload = static_cast<UINT>(m_input.size() - 1);
        const UINT outPayload = static_cast<UINT>(m_output.size() - 1);
        const std::vector<BYTE>& data = command.GetCommandData();
        // Progress is counted in full report payloads. With 65-byte reports and a size of 100,
        // counted goes 64, 128: two reports, the second only partly needed.
        for (UINT counted = 0; counted < size;) {
            if (fromDevice) {
                std::fill(m_input.begin(), m_input.end(), commandFiller);
                if (DWORD error = transport.Read(m_input, timeout)) return error;
                // A report of another id is skipped, yet counted (the device may rely on it).
                if (m_input[0] == protocol.dataInReport) command.ProcessResponse(&m_input[1], counted, inPayload);
                // For a size of 100 and a payload of 64, the second call above gets offset 64 and
                // again length 64, not the 36 bytes left.
                counted += inPayload;
            } else {
                std::fill(m_output.begin(), m_output.end(), dataOutFiller);
                m_output[0] = protocol.dataOutReport;
                // The command data may be shorter than its transfer size: what is missing goes out
                // as filler.
                const std::size_t available = counted < data.size() ? data.size() - counted : 0;
                // With a size of 100, 70 bytes of data and a payload of 64, the first piece is 64
                // and the second min(64, 36, 6) = 6.
                const std::size_t piece = std::min<std::size_t>({outPayload, size - counted, available});
                std::copy_n(data.begin() + counted, piece, m_output.begin() + 1);
                if (DWORD error = transport.Write(m_output, timeout)) return error;
                counted += outPayload;
            }
            // Clipped because the last report may carry the count past the size: 128 is reported
            // as 100.
            record.position = static_cast<std::int32_t>(std::min(counted, size));
            Notify(record);
        }
    }

    std::fill(m_input.begin(), m_input.end(), commandFiller);
    if (DWORD error = transport.Read(m_input, timeout)) return error;
    // Offset 5 is the report id plus the four signature bytes, the same place the tag has in the
    // command report.
    if (m_input[0] == protocol.statusReport && platform::loadLe32(&m_input[5]) == command.GetTag()) {
        m_status = m_input[statusByte];
    }
    return ERROR_SUCCESS;
}

DWORD HidDevice::ResetChip() {
    api::HidDeviceReset reset;
    // No status is asked for, so 0 means the exchange took place; GetResponseText tells how the
    // chip answered.
    return SendCommand(reset);
}

std::wstring HidDevice::GetResponseText() {
    switch (m_status) {
    case statusPassed: return formatW(L"HID Status: PASSED(0x%02X)\r\n", m_status);
    case statusFailed: return formatW(L"HID Status: FAILED(0x%02X)\r\n", m_status);
    case statusPhaseError: return formatW(L"HID Status: PHASE_ERROR(0x%02X)\r\n", m_status);
    default: return formatW(L"HID Status: UNKNOWN(0x%02X)\r\n", m_status);
    }
}

int HidDevice::GetChipKind() {
    // Only a recognised kind is kept. While it is 0, each call looks again.
    if (m_chipKind != 0) return m_chipKind;
    Device* usb = UsbDevice();
    if (!usb) return 0;
    // Upper case to match the search text, whose %04X prints upper-case digits padded to four:
    // 0x1A2 is looked for as 01A2.
    const std::wstring instance = devicetext::upper(usb->deviceInstanceID.Get());
    for (int kind = 1; kind <= 2; ++kind) {
        const auto& id = usbids::hidChipKind[kind - 1];
        if (instance.find(formatW(L"VID_%04X&PID_%04X", id.vendorId, id.productId)) != std::wstring::npos) {
            m_chipKind = kind;
            break;
        }
    }
    return m_chipKind;
}

INT32 HidDevice::GetSecurityMode(UINT timeoutSeconds) {
    if (GetChipKind() == 2 && !m_securityRead) {
        // Set before the attempt, so a failed inquiry is not repeated: later calls return the
        // stored -1 at once, and GetSecurityModeError keeps the reason.
        m_securityRead = true;
        m_securityError = ReadSecurityMode(m_securityMode, timeoutSeconds);
        FailureCause::Note(m_securityError);
    }
    return m_securityMode;
}

// The boot loader's inquiry for its security configuration, outside the command path (tag 0).
DWORD HidDevice::ReadSecurityMode(INT32& answer, UINT timeoutSeconds) {
    // Set first, so that every early return below leaves -1.
    answer = -1;
    if (m_input.empty() || m_output.empty()) return ERROR_NOT_ENOUGH_MEMORY;
    // The early returns need no Close, as the transport's destructor closes the handle.
    HidTransport transport(this);
    if (DWORD error = transport.Open(path.Get())) return error;
    std::fill(m_output.begin(), m_output.end(), BYTE{0});
    m_output[0] = zova.commandReport;
    const BYTE cdb[16] = {0x01, 0x03};
    // Four bytes are requested, but only the first one of the data report is used.
    writeBlock(&m_output[1], zova, 0, 4, flagDataIn, cdb);
    if (DWORD error = transport.Write(m_output, timeoutSeconds)) return error;
    if (DWORD error = transport.Read(m_input, timeoutSeconds)) return error;
    // Both values must be taken now, because the next Read puts the status report into the same
    // buffer.
    const bool page = m_input[0] == zova.dataInReport;
    const BYTE value = m_input[1];
    if (DWORD error = transport.Read(m_input, timeoutSeconds)) return error;
    // A chip that answered with another report or a failed status gave no configuration.
    if (page && m_input[statusByte] == statusPassed) answer = value;
    return ERROR_SUCCESS;
}
