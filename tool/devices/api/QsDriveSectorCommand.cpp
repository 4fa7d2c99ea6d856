/*
 * Translates between the parameters and the command block, while derived classes supply the two
 * operation bytes. The constructor only registers the parameters: PrepareCommand calls pure
 * virtual methods, so it must wait until the derived class is being constructed.
 */
#include "tool/devices/api/QsDriveSectorCommand.h"

#include "tool/devices/api/BigEndian.h"

namespace api {

QsDriveSectorCommand::QsDriveSectorCommand(BYTE direction, std::wstring name, BYTE driveNumber,
                                           UINT sectorSize, ULONGLONG startingSector,
                                           UINT sectorCount)
    : QsApiT(familyScsi, direction, std::move(name)),
      m_driveNumber(driveNumber),
      m_startingSector(startingSector),
      m_sectorCount(sectorCount),
      m_sectorSize(sectorSize) {
    RegisterParameter(L"Drive Number", m_driveNumber);
    RegisterParameter(L"Starting Sector", m_startingSector);
    RegisterParameter(L"Sector Count", m_sectorCount);
    RegisterParameter(L"Sector Size", m_sectorSize);
}

void QsDriveSectorCommand::PrepareCommand() {
    m_cdb.operationCode = OperationCode();
    m_cdb.subCommand = SubCommand();
    m_cdb.driveNumber = m_driveNumber.m_value;
    be::put64(m_cdb.startSector, m_startingSector.m_value);
    be::put32(m_cdb.sectorCount, m_sectorCount.m_value);
    // The sector size scales the data phase but is not in the block: 8 sectors of 512 give 4096
    // bytes.
    m_transferSize = m_sectorCount.m_value * m_sectorSize.m_value;
}

// The sector size parameter keeps its earlier value here.
void QsDriveSectorCommand::ParseCdb() {
    m_driveNumber.m_value = m_cdb.driveNumber;
    m_startingSector.m_value = be::get64(m_cdb.startSector);
    m_sectorCount.m_value = be::get32(m_cdb.sectorCount);
    PrepareCommand();
}

}  // namespace api
