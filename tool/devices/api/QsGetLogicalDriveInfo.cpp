/*
 * Asks a logical drive for one property and turns the reply into a number, a text and raw result
 * bytes. One table drives both directions: PrepareCommand takes the transfer size from the row of
 * the info type, and ProcessResponse takes the field width and the text format from the same row.
 * The getters in the header then answer from the decoded value, so they are useful only after
 * ProcessResponse has run for their own info type.
 */
#include "tool/devices/api/QsGetLogicalDriveInfo.h"

#include <algorithm>
#include <vector>

#include "platform/kernel/Format.h"
#include "tool/devices/api/BigEndian.h"

namespace api {

using platform::kernel::formatW;

namespace {

enum class Width { none, byte, word32, word64, version, bytes };

// How one info type is transferred, decoded and printed. The width decides how the reply bytes are
// read, and the text must have as many format fields as that width supplies: three for a version,
// one for a number, none for the serial number.
struct InfoRow {
    const wchar_t* name;
    UINT transferSize;  // 0 for the serial number: its size comes from the "Response Size"
    Width width;
    const wchar_t* text;
};

// The info type is the index into this table, so the rows must stay in the order of the InfoType
// values in the header. Type 5, for instance, picks the "Type" row: four bytes, printed as a
// decimal drive type.
const InfoRow infoRows[] = {
    {L"SectorSizeInBytes", 4, Width::word32, L"Sector size: 0x%X bytes"},
    {L"EraseSizeInBytes", 4, Width::word32, L"Erase size: 0x%X bytes"},
    {L"SizeInBytes", 8, Width::word64, L"Drive size: 0x%X bytes"},
    {L"SizeInMegaBytes", 8, Width::word64, L"Drive size: %d MB"},
    {L"SizeInSectors", 8, Width::word64, L"Drive size: 0x%X sectors"},
    {L"Type", 4, Width::word32, L"Drive type: %d"},
    {L"Tag", 4, Width::word32, L"Drive tag: 0x%02X"},
    {L"ComponentVersion", 6, Width::version,
     L"Component version:\r\n major: %d\r\n minor: %d\r\n revision: %d"},
    {L"ProjectVersion", 6, Width::version,
     L"Project version:\r\n major: %d\r\n minor: %d\r\n revision: %d"},
    {L"IsWriteProtected", 1, Width::byte, L"Write protected: %d"},
    {L"SizeOfSerialNumberInBytes", 4, Width::word32, L"SN size: 0x%X bytes"},
    {L"SerialNumber", 0, Width::bytes, L"SN: "},
    {L"MediaPresent", 1, Width::byte, L"Media present: %d"},
    {L"MediaChange", 1, Width::byte, L"Media changed: %d"},
};

constexpr std::size_t infoRowCount = sizeof infoRows / sizeof infoRows[0];

}  // namespace

QsGetLogicalDriveInfo::QsGetLogicalDriveInfo(BYTE driveNumber, BYTE infoType, UINT responseSize)
    : QsApiT(familyScsi, directionFromDevice, L"GetLogicalDriveInfo"),
      m_driveNumber(driveNumber),
      m_infoType(infoType),
      m_responseSize(responseSize) {
    for (std::size_t i = 0; i < infoRowCount; ++i) {
        m_infoType.m_valueNames[static_cast<unsigned char>(i)] = infoRows[i].name;
    }
    RegisterParameter(L"Drive Number", m_driveNumber);
    RegisterParameter(L"Info Type", m_infoType);
    RegisterParameter(L"Response Size", m_responseSize);
    PrepareCommand();
}

void QsGetLogicalDriveInfo::PrepareCommand() {
    m_cdb.operationCode = _QS_SCSI_CDB::opRead;
    m_cdb.subCommand = _QS_SCSI_CDB::subGetLogicalDriveInfo;
    m_cdb.driveNumber = m_driveNumber.m_value;
    m_cdb.infoType = m_infoType.m_value;
    // The range is checked before the table is indexed: with 14 rows, types 0 to 13 are known and
    // a higher one transfers nothing.
    if (m_infoType.m_value >= infoRowCount) {
        m_transferSize = 0;
    } else if (m_infoType.m_value == infoSerialNumber) {
        m_transferSize = m_responseSize.m_value;
    } else {
        m_transferSize = infoRows[m_infoType.m_value].transferSize;
    }
}

void QsGetLogicalDriveInfo::ParseCdb() {
    m_driveNumber.m_value = m_cdb.driveNumber;
    m_infoType.m_value = m_cdb.infoType;
    PrepareCommand();
}

void QsGetLogicalDriveInfo::ProcessResponse(const BYTE* data, UINT, UINT count) {
    // Cleared first so that a reply that cannot be decoded does not leave an earlier value behind.
    // While m_decoded is false the getters answer their defaults, such as 255 for the drive type.
    m_result.fill(0);
    m_value = 0;
    m_decoded = false;
    // A short reply reads as zeros after what the device sent.
    std::vector<BYTE> reply(m_transferSize, 0);
    if (data != nullptr) {
        std::copy_n(data, std::min(count, m_transferSize), reply.begin());
    }
    m_responseData = reply;
    if (m_cdb.infoType >= infoRowCount) {
        m_responseText = L"Invalid GetLogicalDriveInfo sub-command.";
        return;
    }
    const InfoRow& row = infoRows[m_cdb.infoType];
    if (reply.size() < row.transferSize) {
        // The transfer size was changed after the block was prepared: nothing to decode.
        return;
    }
    m_decoded = true;
    switch (row.width) {
        case Width::byte: m_value = reply[0]; break;
        case Width::word32: m_value = be::get32(reply.data()); break;
        case Width::word64: m_value = be::get64(reply.data()); break;
        // Three big-endian words: 00 05 00 02 00 01 prints major 5, minor 2, revision 1. The
        // result area gets the six bytes as received, and m_value stays 0.
        case Width::version:
            m_responseText = formatW(row.text, be::get16(reply.data()),
                                     be::get16(reply.data() + 2), be::get16(reply.data() + 4));
            std::copy_n(reply.begin(), 6, m_result.begin());
            return;
        case Width::bytes:
            m_responseText = row.text;
            // The number arrives last byte first; the result area keeps what fits in it.
            for (std::size_t i = 0; i < reply.size(); ++i) {
                // Walks the reply from its end: 01 02 03 is stored as 03 02 01 and printed "SN:
                // 030201". The text shows all the bytes, even those beyond the 256 that the result
                // area holds.
                BYTE b = reply[reply.size() - 1 - i];
                if (i < m_result.size()) {
                    m_result[i] = b;
                }
                m_responseText += formatW(L"%02X", b);
            }
            return;
        case Width::none: return;
    }
    // The 64-bit sizes print their low half.
    m_responseText = formatW(row.text, static_cast<unsigned>(m_value));
    // The number is always stored as eight big-endian bytes, whatever its width in the reply, so a
    // one-byte value of 1 ends up in m_result[7].
    be::put64(m_result.data(), m_value);
}

}  // namespace api
