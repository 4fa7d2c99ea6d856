#pragma once
// Writes whole sectors of a logical drive. Data shorter than the sectors it covers is padded with
// 0xFF up to whole sectors. "Write as 512" selects the device's 512-byte sector form.

#include "tool/devices/api/QsDriveSectorCommand.h"

namespace api {

class QsWriteLogicalDriveSector final : public QsDriveSectorCommand {
public:
    // `data` holds sector count times sector size bytes (or is null: all 0xFF).
    QsWriteLogicalDriveSector(BYTE driveNumber, UINT sectorSize, ULONGLONG startingSector,
                              UINT sectorCount, const BYTE* data, bool writeAs512);

    void PrepareCommand() override;

    property::ParameterT<bool> m_writeAs512;

protected:
    BYTE OperationCode() const override { return _QS_SCSI_CDB::opWrite; }
    BYTE SubCommand() const override;
};

}  // namespace api
