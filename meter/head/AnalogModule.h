#pragma once
// The head driver "ANM0:" and its control calls. Streaming on and off, and the stream-ready event,
// go through setDeviceMode and getDeviceEvent (meter/core/DeviceMode.h), which the host link's
// driver shares.

#include "platform/kernel/Devices.h"

constexpr DWORD IOCTL_ANALOG_MODULE_WRITE_READ =
    CTL_CODE(40000, 3002, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD IOCTL_ANALOG_MODULE_READ_STREAM =
    CTL_CODE(40000, 3003, METHOD_BUFFERED, FILE_ANY_ACCESS);

// The largest reply or stream block the driver hands back.
constexpr DWORD analogModuleBufferSize = 1024;

namespace anm {

// INVALID_HANDLE_VALUE when the driver cannot be opened.
HANDLE openAnalogModule();
// The event the driver signals while stream data or an event signal waits; INVALID_HANDLE_VALUE on
// failure. The handle is the caller's to close.
HANDLE getStreamingReadyEvent(HANDLE analogModule);
// One transaction: writes the command bytes and reads the whole reply into `reply`, which holds
// analogModuleBufferSize bytes.
bool writeCommandReadReply(HANDLE analogModule, const void* command, DWORD commandSize, void* reply,
                           DWORD* bytesReturned);
// One block of stream data into `buffer`, which holds analogModuleBufferSize bytes.
bool readStreamData(HANDLE analogModule, void* buffer, DWORD* bytesReturned);

}  // namespace anm
