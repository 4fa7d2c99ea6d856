#pragma once
// The messages of the update transport protocol, carried in vendor SCSI command blocks (operation
// code 0xF0): a text command (Exec), a poll (Poll), a block from the device (Get) and a block to
// the device (Put). The device answers in the SCSI status and sense data: status 0 is PASS;
// otherwise sense key 9 with the additional sense code and qualifier 0x80 0x01 EXIT, 0x80 0x02
// BUSY, 0x80 0x03 SIZE, the information field (sense bytes 3-6) holding the result, the ticks
// still needed or the low half of the size, whose high half is in sense bytes 8-11.

#include <string>

#include "tool/devices/api/QsApiT.h"
#include "tool/devices/api/ScsiCdb.h"

namespace api {

class ScsiUtpMsg : public QsApiT<_QS_SCSI_CDB::_CDBUTP16> {
public:
    enum MessageType : BYTE { typePoll = 0, typeExec = 1, typeGet = 2, typePut = 3 };
    enum ResponseCode : DWORD { PASS = 0x8000, EXIT = 0x8001, BUSY = 0x8002, SIZE = 0x8003 };

    ScsiUtpMsg(BYTE messageType, BYTE direction, UINT transferSize, DWORD tag,
               ULONGLONG parameter);

    virtual std::wstring ToString() const;

    DWORD GetUtpTag() const { return m_utpTag; }
    ULONGLONG GetParameter() const { return m_parameter; }
    BYTE GetMessageType() const { return m_cdb.messageType; }

    // The reply, read from the status and sense data of the last send.
    DWORD GetResponseCode() const;
    DWORD GetResponseInfo() const;
    ULONGLONG GetResponseSize() const;
    std::wstring ReplyText() const;
    // The reply text.
    const std::wstring& GetResponseText() override;

    // "PASS(0x8000)" ... "SIZE(0x8003)", else "UNKNOWN(%#x)".
    static std::wstring ResponseCodeName(DWORD code);

private:
    bool IsVendorSense() const { return (GetSenseData()[2] & 0x0F) == 9; }

    DWORD m_utpTag;
    ULONGLONG m_parameter;
};

class Poll final : public ScsiUtpMsg {
public:
    static constexpr ULONGLONG none = 0;
    static constexpr ULONGLONG getUtpVersion = 1;

    Poll(DWORD tag, ULONGLONG parameter)
        : ScsiUtpMsg(typePoll, directionNone, 0, tag, parameter) {}

    std::wstring ToString() const override;
};

// The command text travels in the ANSI code page, without a terminating zero.
class Exec final : public ScsiUtpMsg {
public:
    Exec(DWORD tag, ULONGLONG parameter, const std::wstring& command);

    std::wstring ToString() const override;
    const std::wstring& GetCommand() const { return m_command; }

private:
    std::wstring m_command;
};

// One block from the device; the parameter is the packet number.
class Get final : public ScsiUtpMsg {
public:
    Get(DWORD tag, DWORD packet, UINT length)
        : ScsiUtpMsg(typeGet, directionFromDevice, length, tag, packet) {}

    std::wstring ToString() const override;
    // Keeps the block only: a block is data, and the response text is the reply.
    void ProcessResponse(const BYTE* data, UINT offset, UINT count) override;
};

// One block to the device, held in the message's own copy; the parameter is the packet number.
class Put final : public ScsiUtpMsg {
public:
    Put(DWORD tag, DWORD packet, const BYTE* data, UINT length);

    std::wstring ToString() const override;
};

}  // namespace api
