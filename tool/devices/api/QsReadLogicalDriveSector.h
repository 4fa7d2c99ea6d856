#pragma once
// Reads whole sectors of a logical drive; the bytes are the response data, shown as a hex dump.

#include "tool/devices/api/QsDriveSectorCommand.h"

namespace api {

class QsReadLogicalDriveSector final : public QsDriveSectorCommand {
public:
    QsReadLogicalDriveSector(BYTE driveNumber, UINT sectorSize, ULONGLONG startingSector,
                             UINT sectorCount);

    // Keeps the bytes only: the dump is made when the text is asked for.
    void ProcessResponse(const BYTE* data, UINT offset, UINT count) override;
    const std::wstring& GetResponseText() override;

protected:
    BYTE OperationCode() const override { return _QS_SCSI_CDB::opRead; }
    BYTE SubCommand() const override { return _QS_SCSI_CDB::subReadLogicalDriveSector; }
};

}  // namespace api
