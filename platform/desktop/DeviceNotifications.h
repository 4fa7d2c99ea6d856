#pragma once
// Device-change broadcasts. A window registers for the interfaces of a device interface class and
// then receives WM_DEVICECHANGE for their arrival and removal; volume broadcasts go to every
// window without registration. Broadcasts are sent messages: the record lives while the
// receiver's procedure runs, and the broadcaster waits until every receiver has returned.

#include <string>

#include "platform/desktop/Guid.h"
#include "platform/user/SentMessages.h"

constexpr UINT WM_DEVICECHANGE = 0x0219;
constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;

constexpr DWORD DBT_DEVTYP_VOLUME = 2;
constexpr DWORD DBT_DEVTYP_DEVICEINTERFACE = 5;
constexpr DWORD DEVICE_NOTIFY_WINDOW_HANDLE = 0;

struct DEV_BROADCAST_HDR {
    DWORD dbch_size;
    DWORD dbch_devicetype;
    DWORD dbch_reserved;
};
using PDEV_BROADCAST_HDR = DEV_BROADCAST_HDR*;

struct DEV_BROADCAST_DEVICEINTERFACE_W {
    DWORD dbcc_size;
    DWORD dbcc_devicetype;
    DWORD dbcc_reserved;
    GUID dbcc_classguid;
    WCHAR dbcc_name[1];
};
using PDEV_BROADCAST_DEVICEINTERFACE_W = DEV_BROADCAST_DEVICEINTERFACE_W*;
static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) == 32);

struct DEV_BROADCAST_VOLUME {
    DWORD dbcv_size;
    DWORD dbcv_devicetype;
    DWORD dbcv_reserved;
    DWORD dbcv_unitmask;
    WORD dbcv_flags;
};
using PDEV_BROADCAST_VOLUME = DEV_BROADCAST_VOLUME*;

using HDEVNOTIFY = void*;

// The filter is a device-interface record (size at least 32, type 5); only window delivery.
HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags);
BOOL UnregisterDeviceNotification(HDEVNOTIFY notification);

namespace platform::desktop {

// Called by a device backend, holding no lock of its own. `event` is DBT_DEVICEARRIVAL or
// DBT_DEVICEREMOVECOMPLETE.
void broadcastDeviceInterfaceChange(WPARAM event, const GUID& interfaceClass, const std::wstring& path);
void broadcastVolumeChange(WPARAM event, DWORD unitMask);

}  // namespace platform::desktop
