/*
 * Reads sectors into the response data and makes the hex dump later, on request, so that large
 * reads do not pay for text nobody asks for.
 */
#include "tool/devices/api/QsReadLogicalDriveSector.h"

#include <algorithm>

namespace api {

QsReadLogicalDriveSector::QsReadLogicalDriveSector(BYTE driveNumber, UINT sectorSize,
                                                   ULONGLONG startingSector, UINT sectorCount)
    : QsDriveSectorCommand(directionFromDevice, L"ReadLogicalDriveSector", driveNumber,
                           sectorSize, startingSector, sectorCount) {
    // Called here because a virtual call made in the base constructor would not reach this class's
    // OperationCode and SubCommand.
    PrepareCommand();
}

void QsReadLogicalDriveSector::ProcessResponse(const BYTE* data, UINT, UINT count) {
    // A short or null reply leaves zeros up to the full transfer size.
    m_responseData.assign(m_transferSize, 0);
    if (data != nullptr) {
        std::copy_n(data, std::min(count, m_transferSize), m_responseData.begin());
    }
}

const std::wstring& QsReadLogicalDriveSector::GetResponseText() {
    if (m_responseData.size() >= m_transferSize) {
        HexDump(m_responseData.data(), 16, 1);
    }
    return m_responseText;
}

}  // namespace api
