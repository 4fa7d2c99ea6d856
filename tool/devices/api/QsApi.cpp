/*
 * Holds the bytes a command sends and receives, and turns received bytes, status and sense data
 * into text. SetCommandData sets the transfer size before it calls the virtual PrepareCommand, so
 * a command can still replace that size. ProcessResponse and HexDump measure by m_transferSize
 * rather than by the count received, so the size must be settled before the transfer.
 * ResponseString stands apart and reads just the status and the sense bytes.
 */
#include "tool/devices/api/QsApi.h"

#include <algorithm>
#include <new>

#include "platform/kernel/Format.h"

namespace api {

using platform::kernel::formatW;

namespace {

const wchar_t* statusName(BYTE status) {
    switch (status) {
        case 0x00: return L"GOOD";
        case 0x02: return L"CHECK_CONDITION";
        case 0x04: return L"CONDITION_MET";
        case 0x08: return L"BUSY";
        case 0x10: return L"INTERMEDIATE";
        case 0x14: return L"INTERMEDIATE_COND_MET";
        case 0x18: return L"RESERVATION_CONFLICT";
        case 0x22: return L"COMMAND_TERMINATED";
        case 0x28: return L"QUEUE_FULL";
        default: return L"UNKNOWN";
    }
}

std::wstring senseKeyName(unsigned key) {
    static const wchar_t* const names[] = {
        L"NO_SENSE",        L"RECOVERED_ERROR", L"NOT_READY",    L"MEDIUM_ERROR",
        L"HARDWARE_ERROR",  L"ILLEGAL_REQUEST", L"UNIT_ATTENTION", L"DATA_PROTECT",
        L"BLANK_CHECK",     L"VENDOR_SPECIFIC", L"COPY_ABORTED", L"ABORTED_COMMAND",
        L"EQUAL",           L"OVERFLOW",        L"MISCOMPARE",   L"RESERVED"};
    if (key > 15) {
        return L"UNKNOWN";
    }
    return formatW(L"%s(%02X)", names[key], key);
}

const wchar_t* flag(bool value) { return value ? L"true" : L"false"; }

}  // namespace

QsApi::QsApi(BYTE family, BYTE direction, std::wstring name)
    : m_direction(direction), m_family(family), m_name(std::move(name)) {}

UINT QsApi::SetCommandData(const BYTE* data, UINT size) {
    m_commandData.clear();
    // Clearing keeps the capacity; this asks for the old block to be given back before the new one
    // is allocated.
    m_commandData.shrink_to_fit();
    UINT result = 0;
    if (size != 0 && data != nullptr) {
        try {
            m_commandData.assign(data, data + size);
        } catch (const std::bad_alloc&) {
            // The size falls to 0 with the lost data, so the transfer size set below does not
            // count bytes that were never stored.
            size = 0;
            result = ERROR_NOT_ENOUGH_MEMORY;
        }
    }
    m_transferSize = size;
    PrepareCommand();
    return result;
}

void QsApi::ProcessResponse(const BYTE* data, UINT, UINT count) {
    m_responseData.clear();
    try {
        m_responseData.assign(m_transferSize, 0);
    } catch (const std::bad_alloc&) {
        // The response data stays empty and the response text keeps what it held before.
        return;
    }
    // Never more than the device sent: a short phase leaves zeros after it.
    if (data != nullptr) {
        std::copy_n(data, std::min(count, m_transferSize), m_responseData.begin());
    }
    HexDump(m_responseData.data(), 16, 1);
}

void QsApi::HexDump(const BYTE* data, UINT bytesPerLine, UINT unitSize) {
    if (m_transferSize == 0) {
        return;
    }
    // A unit other than 4 means single bytes.
    unitSize = unitSize == 4 ? 4 : 1;
    bytesPerLine = bytesPerLine == 0 ? 16 : bytesPerLine;
    std::wstring text = L"0000: ";
    for (UINT offset = 0; offset < m_transferSize; offset += unitSize) {
        if (unitSize == 4) {
            // A word cut by the end of the data takes zeros for its missing bytes.
            DWORD word = 0;
            for (UINT i = 0; i < 4; ++i) {
                // Bytes enter from the high end: 12 34 56 78 shows as 12345678, and a lone last
                // byte AB as AB000000.
                word = (word << 8) | (offset + i < m_transferSize ? data[offset + i] : 0);
            }
            text += formatW(L" %08X", word);
        } else {
            text += formatW(L" %02X", data[offset]);
        }
        UINT next = offset + unitSize;
        // With 16 bytes per line, 32 bytes get one break, at 0010; the second test prevents an
        // offset with no bytes after it.
        if (next % bytesPerLine == 0 && next < m_transferSize) {
            text += formatW(L"\r\n%04X: ", next);
        }
    }
    m_responseText = text;
}

std::wstring QsApi::ResponseString() const {
    const BYTE* s = m_senseData.data();
    std::wstring text = formatW(L"SCSI Status: %s(0x%02X)\r\n", statusName(m_scsiStatus),
                                m_scsiStatus);
    text += L"Sense data:\r\n";
    // Byte 0 packs two fields: 0xF0 gives error code 0x70 and Valid true.
    text += formatW(L"   ErrorCode: 0x%02X\r\n", s[0] & 0x7F);
    text += formatW(L"   Valid: %s\r\n", flag(s[0] & 0x80));
    text += formatW(L"   SegmentNumber: 0x%02X\r\n", s[1]);
    // Byte 2 has the key in its low four bits and flags above it: 0x25 reads as
    // ILLEGAL_REQUEST(05) with IncorrectLength true.
    text += formatW(L"   SenseKey: %s\r\n", senseKeyName(s[2] & 0x0F).c_str());
    text += formatW(L"   IncorrectLength: %s\r\n", flag(s[2] & 0x20));
    text += formatW(L"   EndOfMedia: %s\r\n", flag(s[2] & 0x40));
    text += formatW(L"   FileMark: %s\r\n", flag(s[2] & 0x80));
    text += formatW(L"   Information[0-3]: %02X %02X %02X %02X \r\n", s[3], s[4], s[5], s[6]);
    text += formatW(L"   AdditionalSenseLength: 0x%02X\r\n", s[7]);
    text += formatW(L"   CommandSpecificInformation[0-3]: %02X %02X %02X %02X\r\n", s[8], s[9],
                    s[10], s[11]);
    text += formatW(L"   AdditionalSenseCode: 0x%02X\r\n", s[12]);
    text += formatW(L"   AdditionalSenseCodeQualifier: 0x%02X\r\n", s[13]);
    text += formatW(L"   FieldReplaceableUnitCode: 0x%02X\r\n", s[14]);
    text += formatW(L"   SenseKeySpecific[0-2]: %02X %02X %02X\r\n", s[15], s[16], s[17]);
    return text;
}

}  // namespace api
