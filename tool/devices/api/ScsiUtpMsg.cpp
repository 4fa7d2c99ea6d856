/*
 * Builds the command blocks of the update transport protocol and reads the device's replies back
 * out of the SCSI status and sense data. The base constructor writes type, tag and parameter into
 * the block; Exec and Put then attach the data they send, while Get collects a received block.
 * After a send, the reply is decoded on demand from the status and sense bytes, so the getters
 * describe the latest send and need no separate parsing step.
 */
#include "tool/devices/api/ScsiUtpMsg.h"

#include <algorithm>

#include "platform/kernel/CodePages.h"
#include "platform/kernel/Format.h"
#include "tool/devices/api/BigEndian.h"

namespace api {

using platform::kernel::formatW;

namespace {

// Converts in two calls, the first measuring and the second writing. The explicit length keeps a
// terminating zero out of the result; empty text returns early because the API rejects a length of
// 0. A failed measurement yields empty bytes.
std::string toAnsi(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    int length = static_cast<int>(text.size());
    int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), length, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(std::max(size, 0)), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), length, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

}  // namespace

ScsiUtpMsg::ScsiUtpMsg(BYTE messageType, BYTE direction, UINT transferSize, DWORD tag,
                       ULONGLONG parameter)
    : QsApiT(familyUtp, direction, L"UtpCmd"), m_utpTag(tag), m_parameter(parameter) {
    m_cdb.operationCode = _QS_SCSI_CDB::opUtp;
    m_cdb.messageType = messageType;
    // The block carries tag and parameter big-endian, while the members keep them in host order
    // for the getters and ToString; both copies must agree.
    be::put32(m_cdb.tag, tag);
    be::put64(m_cdb.parameter, parameter);
    m_transferSize = transferSize;
}

std::wstring ScsiUtpMsg::ToString() const {
    return formatW(L"Unknown(tag:%d, lParam:%#08x, cmd:%#01x)", m_utpTag,
                   static_cast<unsigned>(m_parameter), m_cdb.messageType);
}

DWORD ScsiUtpMsg::GetResponseCode() const {
    if (GetScsiStatus() == 0) {
        return PASS;
    }
    // A failed command without the vendor sense key has no protocol code to read, so it counts as
    // EXIT.
    if (!IsVendorSense()) {
        return EXIT;
    }
    // Sense bytes 0x80 and 0x03 combine to 0x8003, SIZE.
    return (DWORD{GetSenseData()[12]} << 8) | GetSenseData()[13];
}

DWORD ScsiUtpMsg::GetResponseInfo() const { return be::get32(GetSenseData() + 3); }

ULONGLONG ScsiUtpMsg::GetResponseSize() const {
    if (GetResponseCode() != SIZE) {
        return 0;
    }
    // Widened before the shift, which would otherwise lose the high half: halves 0x1 and 0x200
    // give 0x100000200.
    return (ULONGLONG{be::get32(GetSenseData() + 8)} << 32) | be::get32(GetSenseData() + 3);
}

std::wstring ScsiUtpMsg::ReplyText() const {
    if (GetScsiStatus() == 0) {
        return L"PASS(0x8000)";
    }
    if (!IsVendorSense()) {
        return L"UNKNOWN";
    }
    switch (GetResponseCode()) {
        case SIZE: return formatW(L"SIZE(0x8003), Response Size: %#llx", GetResponseSize());
        case BUSY:
            return formatW(L"BUSY(0x8002), TicksRemaining: %d",
                           static_cast<int>(GetResponseInfo()));
        default: return formatW(L"EXIT(0x8001), Response Info: %#x", GetResponseInfo());
    }
}

const std::wstring& ScsiUtpMsg::GetResponseText() {
    m_responseText = ReplyText();
    return m_responseText;
}

std::wstring ScsiUtpMsg::ResponseCodeName(DWORD code) {
    switch (code) {
        case PASS: return L"PASS(0x8000)";
        case EXIT: return L"EXIT(0x8001)";
        case BUSY: return L"BUSY(0x8002)";
        case SIZE: return L"SIZE(0x8003)";
        default: return formatW(L"UNKNOWN(%#x)", code);
    }
}

std::wstring Poll::ToString() const {
    std::wstring parameter;
    if (GetParameter() == none) {
        parameter = L"None(0)";
    } else if (GetParameter() == getUtpVersion) {
        parameter = L"GetUtpVersion(1)";
    } else {
        parameter = formatW(L"Unknown(%d)", static_cast<int>(GetParameter()));
    }
    return formatW(L"Poll(tag:%d, lParam:%s)", GetUtpTag(), parameter.c_str());
}

Exec::Exec(DWORD tag, ULONGLONG parameter, const std::wstring& command)
    : ScsiUtpMsg(typeExec, directionToDevice, 0, tag, parameter), m_command(command) {
    std::string text = toAnsi(command);
    SetCommandData(reinterpret_cast<const BYTE*>(text.data()), static_cast<UINT>(text.size()));
}

std::wstring Exec::ToString() const {
    return formatW(L"Exec(tag:%d, lParam:%#08x, cmd:", GetUtpTag(),
                   static_cast<unsigned>(GetParameter())) +
           m_command + L")";
}

std::wstring Get::ToString() const {
    return formatW(L"Get(tag:%d, pkt:%d, len:%#04x)", GetUtpTag(),
                   static_cast<int>(GetParameter()), GetTransferSize());
}

// The buffer is first zeroed to the full requested length, so a short block ends in zeros: 100
// bytes of 512 leave 412 zeros. Extra bytes are dropped, and a second call replaces the first
// block because the offset is ignored.
void Get::ProcessResponse(const BYTE* data, UINT, UINT count) {
    m_responseData.assign(m_transferSize, 0);
    if (data != nullptr) {
        std::copy_n(data, std::min(count, m_transferSize), m_responseData.begin());
    }
}

Put::Put(DWORD tag, DWORD packet, const BYTE* data, UINT length)
    : ScsiUtpMsg(typePut, directionToDevice, 0, tag, packet) {
    SetCommandData(data, length);
}

std::wstring Put::ToString() const {
    return formatW(L"Put(tag:%d, pkt:%d, len:%#04x)", GetUtpTag(),
                   static_cast<int>(GetParameter()), GetTransferSize());
}

}  // namespace api
