#pragma once
// The device layer's one road to the setup and configuration-manager services: entry points found
// by name at run time, wide texts in and out. On the NT family the wide entry points are called;
// elsewhere the narrow ones, with texts converted through the system's ANSI code page and text
// sizes scaled between narrow bytes and wide characters. A missing entry point leaves the binding
// incomplete and its wrapper failing cleanly.

#include <string>

#include "platform/desktop/SetupApi.h"
#include "platform/desktop/SetupApiNarrow.h"

class SetupApiBinding {
public:
    static SetupApiBinding& Instance();

    SetupApiBinding(const SetupApiBinding&) = delete;
    SetupApiBinding& operator=(const SetupApiBinding&) = delete;

    // True when every entry point the system family needs was found.
    bool IsComplete() const { return m_complete; }
    bool IsNtFamily() const { return m_nt; }

    HDEVINFO GetClassDevs(const GUID* classGuid, LPCWSTR enumerator, HWND parent, DWORD flags) const;
    BOOL OpenDeviceInfo(HDEVINFO set, LPCWSTR instanceId, HWND parent, DWORD flags, PSP_DEVINFO_DATA data) const;
    BOOL GetDeviceInterfaceDetail(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                  PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD size, LPDWORD required,
                                  PSP_DEVINFO_DATA device) const;
    BOOL GetDeviceRegistryProperty(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD property, LPDWORD type,
                                   LPBYTE buffer, DWORD size, LPDWORD required) const;
    CONFIGRET GetDevNodeRegistryProperty(DEVINST node, ULONG property, ULONG* type, LPVOID buffer, ULONG* length,
                                         ULONG flags) const;
    BOOL GetDeviceInstanceId(HDEVINFO set, PSP_DEVINFO_DATA device, LPWSTR buffer, DWORD size, LPDWORD required) const;
    BOOL GetClassDescription(const GUID* classGuid, LPWSTR buffer, DWORD size, LPDWORD required) const;
    // Size first, then the id.
    CONFIGRET GetDeviceId(DEVINST node, std::wstring& id) const;
    CONFIGRET RequestDeviceEject(DEVINST node, PNP_VETO_TYPE* vetoType, std::wstring* vetoName, ULONG length) const;
    bool IsDevNodeWorking(DEVINST node) const;
    // Whether the node's driver has started (one still loading has not).
    bool IsDevNodeStarted(DEVINST node) const;
    // A text property of the node (CM_DRP_...); empty when it has none.
    std::wstring GetDevNodeText(DEVINST node, ULONG property) const;

    static std::wstring ConfigRetText(CONFIGRET code);
    static std::wstring ProblemText(ULONG problem);

    // Entry points without texts, called directly with the system's arguments (null when missing).
    BOOL (*EnumDeviceInterfaces)(HDEVINFO, PSP_DEVINFO_DATA, const GUID*, DWORD, PSP_DEVICE_INTERFACE_DATA) = nullptr;
    BOOL (*EnumDeviceInfo)(HDEVINFO, DWORD, PSP_DEVINFO_DATA) = nullptr;
    BOOL (*DestroyDeviceInfoList)(HDEVINFO) = nullptr;
    BOOL (*GetClassImageList)(PSP_CLASSIMAGELIST_DATA) = nullptr;
    BOOL (*DestroyClassImageList)(PSP_CLASSIMAGELIST_DATA) = nullptr;
    BOOL (*GetClassImageIndex)(PSP_CLASSIMAGELIST_DATA, const GUID*, int*) = nullptr;
    HDEVINFO (*CreateDeviceInfoList)(const GUID*, HWND) = nullptr;
    CONFIGRET (*GetChild)(PDEVINST, DEVINST, ULONG) = nullptr;
    CONFIGRET (*GetSibling)(PDEVINST, DEVINST, ULONG) = nullptr;
    CONFIGRET (*GetParent)(PDEVINST, DEVINST, ULONG) = nullptr;
    CONFIGRET (*OpenDevNodeKey)(DEVINST, REGSAM, ULONG, REGDISPOSITION, PHKEY, ULONG) = nullptr;

    // The process uses Instance(); a binding of its own is built for another system record.
    SetupApiBinding();

private:
    bool m_nt = true;
    bool m_complete = false;
    HDEVINFO (*m_getClassDevs)(const GUID*, LPCWSTR, HWND, DWORD) = nullptr;
    BOOL (*m_openDeviceInfo)(HDEVINFO, LPCWSTR, HWND, DWORD, PSP_DEVINFO_DATA) = nullptr;
    BOOL (*m_getInterfaceDetail)(HDEVINFO, PSP_DEVICE_INTERFACE_DATA, PSP_DEVICE_INTERFACE_DETAIL_DATA_W, DWORD,
                                 LPDWORD, PSP_DEVINFO_DATA) = nullptr;
    BOOL (*m_getRegistryProperty)(HDEVINFO, PSP_DEVINFO_DATA, DWORD, LPDWORD, LPBYTE, DWORD, LPDWORD) = nullptr;
    CONFIGRET (*m_getNodeProperty)(DEVINST, ULONG, ULONG*, LPVOID, ULONG*, ULONG) = nullptr;
    BOOL (*m_getInstanceId)(HDEVINFO, PSP_DEVINFO_DATA, LPWSTR, DWORD, LPDWORD) = nullptr;
    BOOL (*m_getClassDescription)(const GUID*, LPWSTR, DWORD, LPDWORD) = nullptr;
    CONFIGRET (*m_getDeviceIdSize)(ULONG*, DEVINST, ULONG) = nullptr;
    CONFIGRET (*m_getDeviceId)(DEVINST, LPWSTR, ULONG, ULONG) = nullptr;
    CONFIGRET (*m_getStatus)(ULONG*, ULONG*, DEVINST, ULONG) = nullptr;
    CONFIGRET (*m_requestEject)(DEVINST, PNP_VETO_TYPE*, LPWSTR, ULONG, ULONG) = nullptr;
    // The narrow forms, looked up on every system and called outside the NT family.
    HDEVINFO (*m_getClassDevsA)(const GUID*, LPCSTR, HWND, DWORD) = nullptr;
    BOOL (*m_openDeviceInfoA)(HDEVINFO, LPCSTR, HWND, DWORD, PSP_DEVINFO_DATA) = nullptr;
    BOOL (*m_getInterfaceDetailA)(HDEVINFO, PSP_DEVICE_INTERFACE_DATA, PSP_DEVICE_INTERFACE_DETAIL_DATA_A, DWORD,
                                  LPDWORD, PSP_DEVINFO_DATA) = nullptr;
    BOOL (*m_getRegistryPropertyA)(HDEVINFO, PSP_DEVINFO_DATA, DWORD, LPDWORD, LPBYTE, DWORD, LPDWORD) = nullptr;
    CONFIGRET (*m_getNodePropertyA)(DEVINST, ULONG, ULONG*, LPVOID, ULONG*, ULONG) = nullptr;
    BOOL (*m_getInstanceIdA)(HDEVINFO, PSP_DEVINFO_DATA, LPSTR, DWORD, LPDWORD) = nullptr;
    BOOL (*m_getClassDescriptionA)(const GUID*, LPSTR, DWORD, LPDWORD) = nullptr;
    CONFIGRET (*m_getDeviceIdA)(DEVINST, LPSTR, ULONG, ULONG) = nullptr;
    CONFIGRET (*m_requestEjectA)(DEVINST, PNP_VETO_TYPE*, LPSTR, ULONG, ULONG) = nullptr;
};

// The volume-name service, found by name the same way.
class Kernel32Binding {
public:
    static Kernel32Binding& Instance();
    bool IsComplete() const { return m_complete; }
    // "E:\" (or a volume's path and "\") to "\\?\Volume{...}\"; the text is left as it was on failure.
    bool GetVolumeNameForMountPoint(const std::wstring& mountPoint, std::wstring& volumeName) const;

    // The process uses Instance(); a binding of its own is built for another system record.
    Kernel32Binding();

private:
    bool m_nt = true;
    bool m_complete = false;
    BOOL (*m_getVolumeName)(LPCWSTR, LPWSTR, DWORD) = nullptr;
    BOOL (*m_getVolumeNameA)(LPCSTR, LPSTR, DWORD) = nullptr;
};
