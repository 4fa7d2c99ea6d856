#pragma once
// Two control operations that the head link and the host link share with their stream drivers.

#include "platform/kernel/Devices.h"

constexpr DWORD IOCTL_SET_DEVICE_MODE = CTL_CODE(40000, 3000, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD IOCTL_GET_DEVICE_EVENT = CTL_CODE(40000, 3001, METHOD_BUFFERED, FILE_ANY_ACCESS);

// Sends a 32-bit value (streaming on 1 / off 0 on "ANM0:"; 1 hands the USB function to the meter
// on "PCU0:"). True when the call succeeded.
bool setDeviceMode(HANDLE driver, DWORD value);

// The driver's event handle (stream data ready on "ANM0:", the control pipe's event on "PCU0:"),
// or INVALID_HANDLE_VALUE when the call fails. The driver owns the event.
HANDLE getDeviceEvent(HANDLE driver);
