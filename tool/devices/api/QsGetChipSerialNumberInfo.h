#pragma once
// Reads the chip's serial number in two steps: info type 0 answers the number's size (two bytes,
// least significant first), info type 1 answers the number itself.

#include <vector>

#include "tool/devices/api/ParameterT.h"
#include "tool/devices/api/QsApiT.h"
#include "tool/devices/api/ScsiCdb.h"

namespace api {

class QsGetChipSerialNumberInfo final : public QsApiT<_QS_SCSI_CDB::_CDB16> {
public:
    static constexpr BYTE infoSize = 0;
    static constexpr BYTE infoSerialNumber = 1;

    QsGetChipSerialNumberInfo(BYTE infoType, WORD serialNumberSize);

    void PrepareCommand() override;
    void ParseCdb() override;
    void ProcessResponse(const BYTE* data, UINT offset, UINT count) override;

    WORD GetSerialNumberSize() const { return m_serialNumberSize.m_value; }
    const std::vector<BYTE>& GetSerialNumber() const { return m_serialNumber; }

    property::ParameterT<unsigned char> m_infoType;
    property::ParameterT<unsigned short> m_serialNumberSize;

private:
    std::vector<BYTE> m_serialNumber;
};

}  // namespace api
