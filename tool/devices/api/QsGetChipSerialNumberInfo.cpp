/*
 * Builds the vendor command that asks for the chip's serial number or its size, and decodes the
 * reply. The constructor fills the block through PrepareCommand, while ParseCdb goes the other
 * way, from a block back to the parameters. The size has to be known before the number is read,
 * because it sets how many bytes that second command transfers.
 */
#include "tool/devices/api/QsGetChipSerialNumberInfo.h"

#include "platform/kernel/Format.h"

namespace api {

using platform::kernel::formatW;

QsGetChipSerialNumberInfo::QsGetChipSerialNumberInfo(BYTE infoType, WORD serialNumberSize)
    : QsApiT(familyScsi, directionFromDevice, L"GetChipSerialNumberInfo"),
      m_infoType(infoType),
      m_serialNumberSize(serialNumberSize) {
    m_infoType.m_valueNames = {{infoSize, L"SizeOfSerialNumberInBytes"},
                               {infoSerialNumber, L"SerialNumber"}};
    RegisterParameter(L"Info Type", m_infoType);
    RegisterParameter(L"Serial Number Size", m_serialNumberSize);
    PrepareCommand();
}

void QsGetChipSerialNumberInfo::PrepareCommand() {
    m_cdb.operationCode = _QS_SCSI_CDB::opRead;
    m_cdb.subCommand = _QS_SCSI_CDB::subGetChipSerialNumberInfo;
    m_cdb.arguments[0] = m_infoType.m_value;
    // The size is not written into the block, so a serial number command restored by ParseCdb
    // transfers whatever size the parameter already holds. An unknown type transfers nothing.
    switch (m_infoType.m_value) {
        case infoSize: m_transferSize = 2; break;
        case infoSerialNumber: m_transferSize = m_serialNumberSize.m_value; break;
        default: m_transferSize = 0; break;
    }
}

void QsGetChipSerialNumberInfo::ParseCdb() {
    m_infoType.m_value = m_cdb.arguments[0];
    PrepareCommand();
}

void QsGetChipSerialNumberInfo::ProcessResponse(const BYTE* data, UINT, UINT count) {
    if (data == nullptr) {
        count = 0;
    }
    m_responseData.assign(data, data + count);
    switch (m_cdb.arguments[0]) {
        case infoSize:
            // Bytes 10 00 (hex) give 0x0010, a size of 16. A reply of fewer than two bytes leaves
            // the size as it was, and the text then shows that earlier value.
            if (count >= 2) {
                m_serialNumberSize.m_value = static_cast<WORD>(data[0] | (data[1] << 8));
            }
            m_responseText = formatW(L"SN size: 0x%04X (%d) bytes", m_serialNumberSize.m_value,
                                     m_serialNumberSize.m_value);
            break;
        case infoSerialNumber:
            // Each send reads the whole number again, so it replaces what an earlier one read.
            m_serialNumber.clear();
            m_responseText = L"SN: 0x";
            for (UINT i = 0; i < count; ++i) {
                m_serialNumber.push_back(data[i]);
                m_responseText += formatW(L"%02X", data[i]);
            }
            break;
        default:
            m_responseText = L"Invalid QsGetChipSerialNumberInfo sub-command.";
            break;
    }
}

}  // namespace api
