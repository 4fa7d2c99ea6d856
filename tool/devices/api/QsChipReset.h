#pragma once
// Restarts the chip (the updater leaves the bus and the chip returns in its ROM boot loader).

#include "tool/devices/api/QsApiT.h"
#include "tool/devices/api/ScsiCdb.h"

namespace api {

class QsChipReset final : public QsApiT<_QS_SCSI_CDB::_CDB16> {
public:
    QsChipReset() : QsApiT(familyScsi, directionNone, L"ChipReset") {
        m_cdb.operationCode = _QS_SCSI_CDB::opWrite;
        m_cdb.subCommand = _QS_SCSI_CDB::subChipReset;
    }
};

}  // namespace api
