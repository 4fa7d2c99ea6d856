/*
 * Builds a block that names the drive in its first argument byte and has no data phase.
 */
#pragma once
// Erases one logical drive of the device.

#include "tool/devices/api/ParameterT.h"
#include "tool/devices/api/QsApiT.h"
#include "tool/devices/api/ScsiCdb.h"

namespace api {

class QsEraseLogicalDrive final : public QsApiT<_QS_SCSI_CDB::_CDB16> {
public:
    explicit QsEraseLogicalDrive(BYTE driveNumber)
        : QsApiT(familyScsi, directionNone, L"EraseLogicalDrive"), m_driveNumber(driveNumber) {
        RegisterParameter(L"Drive Number", m_driveNumber);
        // The block is ready to send once the object exists. A virtual call made in a constructor
        // runs this class's own version, which needs m_driveNumber already initialised.
        PrepareCommand();
    }

    void PrepareCommand() override {
        m_cdb.operationCode = _QS_SCSI_CDB::opWrite;
        m_cdb.subCommand = _QS_SCSI_CDB::subEraseLogicalDrive;
        m_cdb.arguments[0] = m_driveNumber.m_value;
        m_transferSize = 0;
    }

    void ParseCdb() override {
        m_driveNumber.m_value = m_cdb.arguments[0];
        PrepareCommand();
    }

    property::ParameterT<unsigned char> m_driveNumber;
};

}  // namespace api
