/*
 * Reads the table of logical drives and keeps it as a list of entries. The constructor's entry
 * count sets how much is transferred; ProcessResponse then replaces the list with what arrived,
 * and the text and the lookup by tag both work from that list.
 */
#include "tool/devices/api/QsGetLogicalTable.h"

#include "platform/kernel/Format.h"
#include "tool/devices/api/BigEndian.h"

namespace api {

using platform::kernel::formatW;

QsGetLogicalTable::QsGetLogicalTable(BYTE numberOfEntries)
    : QsApiT(familyScsi, directionFromDevice, L"GetLogicalTable"),
      m_numberOfEntries(numberOfEntries) {
    RegisterParameter(L"Number of Entries", m_numberOfEntries);
    PrepareCommand();
}

void QsGetLogicalTable::PrepareCommand() {
    m_cdb.operationCode = _QS_SCSI_CDB::opRead;
    m_cdb.subCommand = _QS_SCSI_CDB::subGetLogicalTable;
    m_cdb.arguments[0] = m_numberOfEntries.m_value;
    // Two bytes for the leading count plus the entries: asking for 4 entries transfers 4 * 11 + 2
    // = 46 bytes.
    m_transferSize = m_numberOfEntries.m_value * entrySize + 2;
}

void QsGetLogicalTable::ParseCdb() {
    m_numberOfEntries.m_value = m_cdb.arguments[0];
    PrepareCommand();
}

void QsGetLogicalTable::ProcessResponse(const BYTE* data, UINT, UINT count) {
    m_entries.clear();
    m_count = 0;
    if (data == nullptr || count < 2) {
        m_responseData.clear();
        return;
    }
    m_responseData.assign(data, data + count);
    m_count = be::get16(data);
    // Never beyond the bytes received, whatever count the device claims.
    for (UINT i = 0; i < m_count && 2 + (i + 1) * entrySize <= count; ++i) {
        const BYTE* entry = data + 2 + i * entrySize;
        DriveEntry drive;
        drive.file = L"NoFileName";
        drive.driveNumber = entry[0];
        drive.type = entry[1];
        drive.tag = entry[2];
        drive.sizeBytes = be::get64(entry + 3);
        m_entries.push_back(drive);
    }
}

// The first line prints the count the device claimed, which can be higher than the number of
// entries listed below it. Sizes show their low 32 bits.
const std::wstring& QsGetLogicalTable::GetResponseText() {
    m_responseText = formatW(L"numEntries: %d\r\n", m_count);
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const DriveEntry& drive = m_entries[i];
        m_responseText += formatW(L" entry: %d\r\n", static_cast<int>(i));
        m_responseText += formatW(L"  Drive number: 0x%02X\r\n", drive.driveNumber);
        m_responseText += formatW(L"  Drive tag: 0x%02X\r\n", drive.tag);
        m_responseText += formatW(L"  Drive type: 0x%02X\r\n", drive.type);
        m_responseText +=
            formatW(L"  Drive size: 0x%X bytes\r\n", static_cast<unsigned>(drive.sizeBytes));
    }
    return m_responseText;
}

std::optional<DriveEntry> QsGetLogicalTable::GetEntryByTag(int tag) const {
    for (const DriveEntry& drive : m_entries) {
        if (drive.tag == tag) {
            return drive;
        }
    }
    return std::nullopt;
}

}  // namespace api
