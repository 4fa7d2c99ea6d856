/*
 * Prepares a sector write and makes sure that its data covers the whole transfer. Setting the data
 * prepares the block, and preparing the block pads the data when it is too short.
 */
#include "tool/devices/api/QsWriteLogicalDriveSector.h"

#include <algorithm>
#include <vector>

namespace api {

QsWriteLogicalDriveSector::QsWriteLogicalDriveSector(BYTE driveNumber, UINT sectorSize,
                                                     ULONGLONG startingSector, UINT sectorCount,
                                                     const BYTE* data, bool writeAs512)
    : QsDriveSectorCommand(directionToDevice, L"WriteLogicalDriveSector", driveNumber, sectorSize,
                           startingSector, sectorCount),
      m_writeAs512(writeAs512) {
    m_writeAs512.m_valueNames = {{true, L"true"}, {false, L"false"}};
    RegisterParameter(L"Write as 512", m_writeAs512);
    // Comes last because it prepares the block, which needs the "Write as 512" value to choose the
    // sub-command.
    SetCommandData(data, sectorCount * sectorSize);
}

BYTE QsWriteLogicalDriveSector::SubCommand() const {
    return m_writeAs512.m_value ? _QS_SCSI_CDB::subWriteLogicalDriveSector512
                                : _QS_SCSI_CDB::subWriteLogicalDriveSector;
}

void QsWriteLogicalDriveSector::PrepareCommand() {
    QsDriveSectorCommand::PrepareCommand();
    // The size is read after the base has prepared the block. If 1024 bytes are wanted and 600 are
    // held, the last 424 become 0xFF.
    UINT wanted = m_transferSize;
    if (m_commandData.size() >= wanted) {
        return;
    }
    // Short data: pad to whole sectors (SetCommandData prepares the block once more, now with
    // enough data, so this does not recurse further).
    std::vector<BYTE> padded(wanted, 0xFF);
    std::copy(m_commandData.begin(), m_commandData.end(), padded.begin());
    SetCommandData(padded.data(), wanted);
}

}  // namespace api
