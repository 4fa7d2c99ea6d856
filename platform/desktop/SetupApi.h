#pragma once
// The setup and configuration-manager calls of the tool's device layer, served by the installed
// device backend (DeviceBackend.h). Device information sets hold a snapshot of the nodes or
// interfaces present when they were made. Records carry their size field as on the 32-bit system
// the tool was written for (28 for the device-information and interface records, 6 for the wide
// interface detail); wide texts are this platform's wchar_t, so byte sizes count 4 per character.
// The tool reaches these calls by name through the entry-point table (SystemLibraries.h).

#include <string>

#include "platform/desktop/Guid.h"
#include "platform/desktop/Registry.h"
#include "platform/kernel/WinTypes.h"

struct HWND__;
using HWND = HWND__*;

using HDEVINFO = void*;
using DEVINST = DWORD;
using PDEVINST = DEVINST*;
using CONFIGRET = DWORD;
using REGDISPOSITION = DWORD;
using PNP_VETO_TYPE = DWORD;

struct SP_DEVINFO_DATA {
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
};
using PSP_DEVINFO_DATA = SP_DEVINFO_DATA*;

struct SP_DEVICE_INTERFACE_DATA {
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    ULONG_PTR Reserved;
};
using PSP_DEVICE_INTERFACE_DATA = SP_DEVICE_INTERFACE_DATA*;

struct SP_DEVICE_INTERFACE_DETAIL_DATA_W {
    DWORD cbSize;
    WCHAR DevicePath[1];
};
using PSP_DEVICE_INTERFACE_DETAIL_DATA_W = SP_DEVICE_INTERFACE_DETAIL_DATA_W*;

struct SP_CLASSIMAGELIST_DATA {
    DWORD cbSize;
    void* ImageList;
    ULONG_PTR Reserved;
};
using PSP_CLASSIMAGELIST_DATA = SP_CLASSIMAGELIST_DATA*;

// The record sizes the calls expect in cbSize.
constexpr DWORD SP_DEVINFO_DATA_SIZE = 28;
constexpr DWORD SP_DEVICE_INTERFACE_DATA_SIZE = 28;
constexpr DWORD SP_DEVICE_INTERFACE_DETAIL_DATA_W_SIZE = 6;
constexpr DWORD SP_CLASSIMAGELIST_DATA_SIZE = 12;

constexpr DWORD DIGCF_DEFAULT = 0x01;
constexpr DWORD DIGCF_PRESENT = 0x02;
constexpr DWORD DIGCF_ALLCLASSES = 0x04;
constexpr DWORD DIGCF_PROFILE = 0x08;
constexpr DWORD DIGCF_DEVICEINTERFACE = 0x10;

constexpr DWORD SPDRP_DEVICEDESC = 0;
constexpr DWORD SPDRP_CLASS = 7;
constexpr DWORD SPDRP_CLASSGUID = 8;
constexpr DWORD SPDRP_DRIVER = 9;
constexpr DWORD SPDRP_FRIENDLYNAME = 12;
constexpr DWORD SPDRP_CAPABILITIES = 15;
constexpr DWORD SPDRP_ENUMERATOR_NAME = 22;
// The configuration manager's property codes are the setup codes plus one.
constexpr DWORD CM_DRP_DEVICEDESC = 1;
constexpr DWORD CM_DRP_DRIVER = 10;
constexpr DWORD CM_DRP_ENUMERATOR_NAME = 23;

constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_MULTI_SZ = 7;

constexpr DWORD CM_DEVCAP_REMOVABLE = 0x4;
constexpr DWORD DN_DRIVER_LOADED = 0x2;
constexpr DWORD DN_STARTED = 0x8;
constexpr DWORD DN_HAS_PROBLEM = 0x400;
constexpr DWORD CM_REGISTRY_HARDWARE = 0;
constexpr DWORD RegDisposition_OpenExisting = 1;

constexpr CONFIGRET CR_SUCCESS = 0;
constexpr CONFIGRET CR_INVALID_POINTER = 3;
constexpr CONFIGRET CR_INVALID_FLAG = 4;
constexpr CONFIGRET CR_INVALID_DEVNODE = 5;
constexpr CONFIGRET CR_NO_SUCH_DEVNODE = 13;
constexpr CONFIGRET CR_REMOVE_VETOED = 23;
constexpr CONFIGRET CR_BUFFER_SMALL = 26;
constexpr CONFIGRET CR_NO_SUCH_VALUE = 37;
constexpr CONFIGRET CR_NO_SUCH_REGISTRY_KEY = 46;
constexpr CONFIGRET CR_CALL_NOT_IMPLEMENTED = 52;
constexpr CONFIGRET CR_INVALID_PROPERTY = 53;

constexpr DWORD ERROR_INVALID_USER_BUFFER = 1784;
constexpr DWORD ERROR_NO_SUCH_DEVINST = 0xE000020B;
constexpr DWORD ERROR_INVALID_CLASS = 0xE0000209;

// What a set handle is when the call fails.
inline HDEVINFO const INVALID_DEVINFO_HANDLE = reinterpret_cast<HDEVINFO>(static_cast<LONG_PTR>(-1));

HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR enumerator, HWND parent, DWORD flags);
HDEVINFO SetupDiCreateDeviceInfoList(const GUID* classGuid, HWND parent);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set);
BOOL SetupDiOpenDeviceInfoW(HDEVINFO set, LPCWSTR instanceId, HWND parent, DWORD flags,
                            PSP_DEVINFO_DATA data);
BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA data);
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA device, const GUID* interfaceClass,
                                 DWORD index, PSP_DEVICE_INTERFACE_DATA data);
BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize,
                                      LPDWORD requiredSize, PSP_DEVINFO_DATA device);
BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD property,
                                       LPDWORD valueType, LPBYTE buffer, DWORD size,
                                       LPDWORD requiredSize);
BOOL SetupDiGetDeviceInstanceIdW(HDEVINFO set, PSP_DEVINFO_DATA device, LPWSTR buffer, DWORD size,
                                 LPDWORD requiredSize);
BOOL SetupDiGetClassDescriptionW(const GUID* classGuid, LPWSTR buffer, DWORD size,
                                 LPDWORD requiredSize);
BOOL SetupDiGetClassImageList(PSP_CLASSIMAGELIST_DATA data);
BOOL SetupDiDestroyClassImageList(PSP_CLASSIMAGELIST_DATA data);
BOOL SetupDiGetClassImageIndex(PSP_CLASSIMAGELIST_DATA data, const GUID* classGuid, int* index);

CONFIGRET CM_Get_Parent(PDEVINST parent, DEVINST devInst, ULONG flags);
CONFIGRET CM_Get_Child(PDEVINST child, DEVINST devInst, ULONG flags);
CONFIGRET CM_Get_Sibling(PDEVINST sibling, DEVINST devInst, ULONG flags);
CONFIGRET CM_Get_Device_ID_Size(ULONG* length, DEVINST devInst, ULONG flags);
CONFIGRET CM_Get_Device_IDW(DEVINST devInst, LPWSTR buffer, ULONG length, ULONG flags);
CONFIGRET CM_Get_DevNode_Status(ULONG* status, ULONG* problem, DEVINST devInst, ULONG flags);
CONFIGRET CM_Get_DevNode_Registry_PropertyW(DEVINST devInst, ULONG property, ULONG* valueType,
                                            LPVOID buffer, ULONG* length, ULONG flags);
CONFIGRET CM_Request_Device_EjectW(DEVINST devInst, PNP_VETO_TYPE* vetoType, LPWSTR vetoName,
                                   ULONG nameLength, ULONG flags);
// Opens the node's hardware key (the in-memory registry's copy of what the backend reports).
CONFIGRET CM_Open_DevNode_Key(DEVINST devInst, REGSAM access, ULONG profile,
                              REGDISPOSITION disposition, PHKEY key, ULONG flags);

namespace platform::desktop {

// Texts of the setup classes the tool meets ("USB", "Volumes", ...), by class GUID.
std::wstring setupClassDescription(const GUID& classGuid);

}  // namespace platform::desktop
