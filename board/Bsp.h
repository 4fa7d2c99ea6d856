#pragma once
// The meter's board support library. Every call works on the installed board (BoardState.h);
// without one, calls fail and the EEPROM reads blank.

#include "platform/kernel/WinTypes.h"

constexpr DWORD EEPROM_SIZE = 2048;

// The battery record: the program reads the charger control byte (2), the charging flag (3), the
// battery value (4) and the external supply value (12).
struct BSP_BATT_INFO {
    BYTE bReserved0;
    BYTE bReserved1;
    BYTE bChargerControl;
    BYTE bCharging;
    INT32 batteryValue;
    INT32 reserved8;
    INT32 externalSupply;
};
static_assert(sizeof(BSP_BATT_INFO) == 16);

BOOL BSP_ReadEEByte(DWORD address, BYTE* value);
BOOL BSP_WriteEEByte(DWORD address, BYTE value);
BOOL BSP_GetBattInfo(BSP_BATT_INFO* info);
// The value goes to the charger control byte of the battery record as it is: 1 enables the
// charger, 0 switches it off.
BOOL BSP_EnableCharger(BOOL value);
BOOL BSP_AnalogModulePowerEnable(BOOL on);
// Two values per channel: the converter's raw reading and the scaled value.
BOOL BSP_GetAnalogVal(DWORD channel, DWORD* raw, DWORD* value);
BOOL BSP_GetGpioLevel(DWORD pin, BOOL* level);
BOOL BSP_SetGpioLevel(DWORD pin, BOOL level);
// Bit n set while key n is down (0 SoftKey1 ... 9 Power).
DWORD BSP_ReadKeys();
BOOL BSP_SetBacklightPower(DWORD level);
BYTE BSP_GetHardwareVersion();
BOOL BSP_GetBSPVersion(DWORD* major, DWORD* minor);
// Ask the board to switch off or reset; the program then ends with its distinct exit status.
void BSP_ShutDownDevice();
void BSP_ResetSoftware();
