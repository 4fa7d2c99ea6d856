#pragma once
// The base of every command the tool sends to a device, whatever the transport: a 16-byte command
// block, the direction and size of the data phase, the bytes to send, and after a send the SCSI
// status, the 18 bytes of sense data, the bytes received and a readable response text.
//
// A device's sender reads the block, direction, size, time-out and command data, performs the
// transfer, stores status and sense data, and for a device-to-host phase hands the received bytes
// to ProcessResponse. Commands do not judge their own status; callers read it.

#include <array>
#include <string>
#include <vector>

#include "platform/kernel/WinTypes.h"
#include "tool/devices/api/ParameterList.h"

namespace api {

class QsApi {
public:
    // Command families.
    static constexpr BYTE familyScsi = 0;
    static constexpr BYTE familyHidZova = 2;
    static constexpr BYTE familyHidPitc = 3;
    static constexpr BYTE familyUtp = 5;

    // Directions of the data phase.
    static constexpr BYTE directionFromDevice = 0;
    static constexpr BYTE directionNone = 1;
    static constexpr BYTE directionToDevice = 2;

    static constexpr std::size_t senseSize = 18;

    QsApi(BYTE family, BYTE direction, std::wstring name);
    virtual ~QsApi() = default;
    QsApi(const QsApi&) = delete;
    QsApi& operator=(const QsApi&) = delete;

    virtual BYTE* GetCdb() = 0;
    virtual UINT GetCdbSize() const = 0;
    // Takes the bytes of a device-to-host data phase (offset is always 0, count the bytes
    // received): keeps them and writes their hex dump into the response text.
    virtual void ProcessResponse(const BYTE* data, UINT offset, UINT count);
    // Fills the command block and the transfer size from the parameter values.
    virtual void PrepareCommand() {}
    // Reads the parameter values back from the command block, then prepares the command.
    virtual void ParseCdb() { PrepareCommand(); }
    // Replaces the command data (none for size 0), sets the transfer size and prepares the
    // command; 8 when the bytes cannot be held, else 0.
    virtual UINT SetCommandData(const BYTE* data, UINT size);
    virtual const std::wstring& GetResponseText() { return m_responseText; }
    // The SCSI status and the sense data as lines of text.
    virtual std::wstring ResponseString() const;

    DWORD GetTag() const { return m_tag; }
    void SetTag(DWORD tag) { m_tag = tag; }
    BYTE GetDirection() const { return m_direction; }
    UINT GetTransferSize() const { return m_transferSize; }
    UINT GetTimeout() const { return m_timeout; }
    void SetTimeout(UINT seconds) { m_timeout = seconds; }
    BYTE GetFamily() const { return m_family; }
    const std::wstring& GetName() const { return m_name; }
    const std::vector<BYTE>& GetCommandData() const { return m_commandData; }
    const std::vector<BYTE>& GetResponseData() const { return m_responseData; }
    const property::ParameterMap& GetParameters() const { return m_parameters; }

    // Filled in by the sender.
    BYTE* GetSenseData() { return m_senseData.data(); }
    const BYTE* GetSenseData() const { return m_senseData.data(); }
    BYTE GetScsiStatus() const { return m_scsiStatus; }
    void SetScsiStatus(BYTE status) { m_scsiStatus = status; }

protected:
    // Replaces the response text with a dump of the first transfer-size bytes of `data`:
    // "0000: " then each unit (" %02X" for a byte, " %08X" for a big-endian 32-bit word), and
    // "\r\n%04X: " before every full line that follows. A transfer size of 0 leaves the text.
    void HexDump(const BYTE* data, UINT bytesPerLine, UINT unitSize);

    void RegisterParameter(const std::wstring& name, property::Parameter& parameter) {
        m_parameters[name] = &parameter;
    }

    UINT m_transferSize = 0;
    std::wstring m_responseText;
    std::vector<BYTE> m_commandData;
    std::vector<BYTE> m_responseData;

private:
    DWORD m_tag = 0;
    BYTE m_direction;
    UINT m_timeout = 30;
    BYTE m_family;
    std::wstring m_name;
    property::ParameterMap m_parameters;
    std::array<BYTE, senseSize> m_senseData{};
    BYTE m_scsiStatus = 0;
};

}  // namespace api
