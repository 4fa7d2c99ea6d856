#pragma once
// The common part of the sector commands of a logical drive: drive number, first sector (64-bit)
// and sector count (32-bit) in the block, and a data phase of whole sectors.

#include "tool/devices/api/ParameterT.h"
#include "tool/devices/api/QsApiT.h"
#include "tool/devices/api/ScsiCdb.h"

namespace api {

class QsDriveSectorCommand : public QsApiT<_QS_SCSI_CDB::_CDBRWDRIVESECTOR16> {
public:
    void PrepareCommand() override;
    void ParseCdb() override;

    property::ParameterT<unsigned char> m_driveNumber;
    property::ParameterT<ULONGLONG> m_startingSector;
    property::ParameterT<unsigned int> m_sectorCount;
    property::ParameterT<unsigned int> m_sectorSize;

protected:
    QsDriveSectorCommand(BYTE direction, std::wstring name, BYTE driveNumber, UINT sectorSize,
                         ULONGLONG startingSector, UINT sectorCount);

    virtual BYTE OperationCode() const = 0;
    virtual BYTE SubCommand() const = 0;
};

}  // namespace api
