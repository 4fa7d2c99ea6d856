/*
 * Wraps two driver requests, one passing a value in and one fetching a handle, and reduces each
 * outcome to a plain return value.
 */
#include "meter/core/DeviceMode.h"

bool setDeviceMode(HANDLE driver, DWORD value) {
    return DeviceIoControl(driver, IOCTL_SET_DEVICE_MODE, &value, sizeof value, nullptr, 0, nullptr,
                           nullptr) != FALSE;
}

HANDLE getDeviceEvent(HANDLE driver) {
    HANDLE event = nullptr;
    DWORD returned = 0;
    if (!DeviceIoControl(driver, IOCTL_GET_DEVICE_EVENT, nullptr, 0, &event, sizeof event, &returned,
                         nullptr)) {
        return INVALID_HANDLE_VALUE;
    }
    return event;
}
