#pragma once
// Restarts the chip in recovery mode.

#include "tool/devices/api/QsApiT.h"
#include "tool/devices/api/ScsiCdb.h"

namespace api {

class QsResetToRecovery final : public QsApiT<_QS_SCSI_CDB::_CDB16> {
public:
    QsResetToRecovery() : QsApiT(familyScsi, directionNone, L"ResetToRecovery") {
        m_cdb.operationCode = _QS_SCSI_CDB::opWrite;
        m_cdb.subCommand = _QS_SCSI_CDB::subResetToRecovery;
    }
};

}  // namespace api
