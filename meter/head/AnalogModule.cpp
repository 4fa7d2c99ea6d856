/*
 * Thin, stateless wrappers over the head driver's device calls: the handle from openAnalogModule
 * goes into the others, and each transfer blocks its caller until the driver completes it.
 */
#include "meter/head/AnalogModule.h"

#include "meter/core/DeviceMode.h"

namespace anm {

HANDLE openAnalogModule() {
    // Share mode 0 requests exclusive use of the driver.
    return CreateFileW(L"ANM0:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}

HANDLE getStreamingReadyEvent(HANDLE analogModule) {
    return getDeviceEvent(analogModule);
}

bool writeCommandReadReply(HANDLE analogModule, const void* command, DWORD commandSize, void* reply,
                           DWORD* bytesReturned) {
    // The cast is needed because DeviceIoControl takes its input as a non-const pointer.
    return DeviceIoControl(analogModule, IOCTL_ANALOG_MODULE_WRITE_READ, const_cast<void*>(command),
                           commandSize, reply, analogModuleBufferSize, bytesReturned,
                           nullptr) != FALSE;
}

bool readStreamData(HANDLE analogModule, void* buffer, DWORD* bytesReturned) {
    // The capacity passed is fixed at 1024, so a smaller buffer could be overrun.
    return DeviceIoControl(analogModule, IOCTL_ANALOG_MODULE_READ_STREAM, nullptr, 0, buffer,
                           analogModuleBufferSize, bytesReturned, nullptr) != FALSE;
}

}  // namespace anm
