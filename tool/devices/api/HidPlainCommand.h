/*
 * Provides fixed commands as class types: family, direction and code are template arguments, and a
 * concrete class adds just its name. Construction already lays out the block, and preparing again
 * gives the same one, because it depends on no parameter.
 */
#pragma once
// HID commands that carry nothing but their code: the boot loader's reset and power-down and the
// programming image's test-unit-ready. Each ignores a parameter text.

#include <string>

#include "tool/devices/api/HidCdb.h"
#include "tool/devices/api/QsApiT.h"

namespace api {

template <BYTE Family, BYTE Direction, BYTE Code>
class HidPlainCommand : public QsApiT<_QS_HID_CDB::_CDBHIDCMD> {
public:
    void PrepareCommand() override {
        m_cdb = {};
        m_cdb.command = Code;
        SetTag(0);
        // With no data phase there is nothing to transfer, whatever direction the command
        // declares.
        m_transferSize = 0;
    }

protected:
    explicit HidPlainCommand(std::wstring name)
        : QsApiT(Family, Direction, std::move(name)) {
        // A virtual call made during construction goes no further than this class; the qualified
        // name makes that plain.
        HidPlainCommand::PrepareCommand();
    }
};

class HidDeviceReset final
    : public HidPlainCommand<QsApi::familyHidZova, QsApi::directionNone, _QS_HID_CDB::zovaDeviceReset> {
public:
    explicit HidDeviceReset(const std::wstring& = {}) : HidPlainCommand(L"DeviceReset") {}
};

class HidDevicePowerDown final
    : public HidPlainCommand<QsApi::familyHidZova, QsApi::directionNone,
                             _QS_HID_CDB::zovaDevicePowerDown> {
public:
    explicit HidDevicePowerDown(const std::wstring& = {}) : HidPlainCommand(L"DevicePowerDown") {}
};

// Declares the direction from the device although its transfer size is 0.
class HidTestUnitReady final
    : public HidPlainCommand<QsApi::familyHidPitc, QsApi::directionFromDevice,
                             _QS_HID_CDB::pitcTestUnitReady> {
public:
    explicit HidTestUnitReady(const std::wstring& = {}) : HidPlainCommand(L"TestUnitReady") {}
};

}  // namespace api
