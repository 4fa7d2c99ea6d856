#pragma once
// Layouts of the 16-byte command blocks of the vendor SCSI commands and of the update transport
// protocol's messages. Multi-byte fields are big-endian byte arrays, so the layouts have no
// padding and read the same on any host.

#include "platform/kernel/WinTypes.h"

namespace _QS_SCSI_CDB {

// Operation code and sub-command, then arguments that each command places itself.
struct _CDB16 {
    BYTE operationCode;
    BYTE subCommand;
    BYTE arguments[14];
};

struct _CDBUTP16 {
    BYTE operationCode;  // always 0xF0
    BYTE messageType;    // 0 Poll, 1 Exec, 2 Get, 3 Put
    BYTE tag[4];
    BYTE parameter[8];
    BYTE reserved[2];
};

struct _CDBDRIVEINFO16 {
    BYTE operationCode;
    BYTE subCommand;
    BYTE driveNumber;
    BYTE infoType;
    BYTE reserved[12];
};

struct _CDBRWDRIVESECTOR16 {
    BYTE operationCode;
    BYTE subCommand;
    BYTE driveNumber;
    BYTE startSector[8];
    BYTE sectorCount[4];
    BYTE reserved[1];
};

static_assert(sizeof(_CDB16) == 16);
static_assert(sizeof(_CDBUTP16) == 16);
static_assert(sizeof(_CDBDRIVEINFO16) == 16);
static_assert(sizeof(_CDBRWDRIVESECTOR16) == 16);

// Operation codes of the vendor commands: reads from the device, writes or state changes.
constexpr BYTE opRead = 0xC0;
constexpr BYTE opWrite = 0xC1;
constexpr BYTE opUtp = 0xF0;

// Sub-commands.
constexpr BYTE subGetLogicalTable = 0x05;
constexpr BYTE subGetLogicalDriveInfo = 0x12;
constexpr BYTE subReadLogicalDriveSector = 0x13;
constexpr BYTE subWriteLogicalDriveSector = 0x23;
constexpr BYTE subEraseLogicalDrive = 0x2F;
constexpr BYTE subChipReset = 0x31;
constexpr BYTE subGetChipSerialNumberInfo = 0x32;
constexpr BYTE subWriteLogicalDriveSector512 = 0x38;
constexpr BYTE subResetToRecovery = 0x42;

}  // namespace _QS_SCSI_CDB
