#pragma once
// The narrow ("A") forms of the setup, configuration-manager and volume-name calls, as systems
// outside the NT family offer them: texts in the system's ANSI code page, sizes of texts in
// single bytes, the interface detail record with size field 5. They answer from the same device
// backend as the wide forms (SetupApi.h, Volumes.h).

#include "platform/desktop/SetupApi.h"

struct SP_DEVICE_INTERFACE_DETAIL_DATA_A {
    DWORD cbSize;
    CHAR DevicePath[1];
};
using PSP_DEVICE_INTERFACE_DETAIL_DATA_A = SP_DEVICE_INTERFACE_DETAIL_DATA_A*;
constexpr DWORD SP_DEVICE_INTERFACE_DETAIL_DATA_A_SIZE = 5;

HDEVINFO SetupDiGetClassDevsA(const GUID* classGuid, LPCSTR enumerator, HWND parent, DWORD flags);
BOOL SetupDiOpenDeviceInfoA(HDEVINFO set, LPCSTR instanceId, HWND parent, DWORD flags, PSP_DEVINFO_DATA data);
BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD detailSize,
                                      LPDWORD requiredSize, PSP_DEVINFO_DATA device);
BOOL SetupDiGetDeviceRegistryPropertyA(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD property,
                                       LPDWORD valueType, LPBYTE buffer, DWORD size, LPDWORD requiredSize);
BOOL SetupDiGetDeviceInstanceIdA(HDEVINFO set, PSP_DEVINFO_DATA device, LPSTR buffer, DWORD size,
                                 LPDWORD requiredSize);
BOOL SetupDiGetClassDescriptionA(const GUID* classGuid, LPSTR buffer, DWORD size, LPDWORD requiredSize);
CONFIGRET CM_Get_Device_IDA(DEVINST devInst, LPSTR buffer, ULONG length, ULONG flags);
CONFIGRET CM_Get_DevNode_Registry_PropertyA(DEVINST devInst, ULONG property, ULONG* valueType, LPVOID buffer,
                                            ULONG* length, ULONG flags);
CONFIGRET CM_Request_Device_EjectA(DEVINST devInst, PNP_VETO_TYPE* vetoType, LPSTR vetoName, ULONG nameLength,
                                   ULONG flags);
BOOL GetVolumeNameForVolumeMountPointA(LPCSTR mountPoint, LPSTR volumeName, DWORD size);
