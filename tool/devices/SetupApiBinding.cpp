#include "tool/devices/SetupApiBinding.h"

#include <vector>

#include "platform/desktop/OsVersion.h"
#include "platform/desktop/SystemLibraries.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/LastError.h"

using platform::desktop::loadSystemLibrary;
using platform::desktop::procAs;
using platform::desktop::systemProcAddress;

namespace {

bool isNtFamily() {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    return GetVersionExW(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

template <class Pointer>
bool find(HMODULE library, const char* name, Pointer& pointer) {
    pointer = library ? procAs<Pointer>(systemProcAddress(library, name)) : nullptr;
    return pointer != nullptr;
}

const wchar_t* const configRetNames[] = {
    L"CR_SUCCESS", L"CR_DEFAULT", L"CR_OUT_OF_MEMORY", L"CR_INVALID_POINTER", L"CR_INVALID_FLAG",
    L"CR_INVALID_DEVNODE", L"CR_INVALID_RES_DES", L"CR_INVALID_LOG_CONF", L"CR_INVALID_ARBITRATOR",
    L"CR_INVALID_NODELIST", L"CR_DEVNODE_HAS_REQS", L"CR_INVALID_RESOURCEID", L"CR_DLVXD_NOT_FOUND",
    L"CR_NO_SUCH_DEVNODE", L"CR_NO_MORE_LOG_CONF", L"CR_NO_MORE_RES_DES", L"CR_ALREADY_SUCH_DEVNODE",
    L"CR_INVALID_RANGE_LIST", L"CR_INVALID_RANGE", L"CR_FAILURE", L"CR_NO_SUCH_LOGICAL_DEV", L"CR_CREATE_BLOCKED",
    L"CR_NOT_SYSTEM_VM", L"CR_REMOVE_VETOED", L"CR_APM_VETOED", L"CR_INVALID_LOAD_TYPE", L"CR_BUFFER_SMALL",
    L"CR_NO_ARBITRATOR", L"CR_NO_REGISTRY_HANDLE", L"CR_REGISTRY_ERROR", L"CR_INVALID_DEVICE_ID",
    L"CR_INVALID_DATA", L"CR_INVALID_API", L"CR_DEVLOADER_NOT_READY", L"CR_NEED_RESTART",
    L"CR_NO_MORE_HW_PROFILES", L"CR_DEVICE_NOT_THERE", L"CR_NO_SUCH_VALUE", L"CR_WRONG_TYPE",
    L"CR_INVALID_PRIORITY", L"CR_NOT_DISABLEABLE", L"CR_FREE_RESOURCES", L"CR_QUERY_VETOED", L"CR_CANT_SHARE_IRQ",
    L"CR_NO_DEPENDENT", L"CR_SAME_RESOURCES", L"CR_NO_SUCH_REGISTRY_KEY", L"CR_INVALID_MACHINENAME",
    L"CR_REMOTE_COMM_FAILURE", L"CR_MACHINE_UNAVAILABLE", L"CR_NO_CM_SERVICES", L"CR_ACCESS_DENIED",
    L"CR_CALL_NOT_IMPLEMENTED", L"CR_INVALID_PROPERTY", L"CR_DEVICE_INTERFACE_ACTIVE",
    L"CR_NO_SUCH_DEVICE_INTERFACE", L"CR_INVALID_REFERENCE_STRING", L"CR_INVALID_CONFLICT_LIST",
    L"CR_INVALID_INDEX", L"CR_INVALID_STRUCTURE_SIZE"};
static_assert(std::size(configRetNames) == 60);

const wchar_t* const problemNames[] = {
    L"CM_PROB_NOT_CONFIGURED", L"CM_PROB_DEVLOADER_FAILED", L"CM_PROB_OUT_OF_MEMORY",
    L"CM_PROB_ENTRY_IS_WRONG_TYPE", L"CM_PROB_LACKED_ARBITRATOR", L"CM_PROB_BOOT_CONFIG_CONFLICT",
    L"CM_PROB_FAILED_FILTER", L"CM_PROB_DEVLOADER_NOT_FOUND", L"CM_PROB_INVALID_DATA", L"CM_PROB_FAILED_START",
    L"CM_PROB_LIAR", L"CM_PROB_NORMAL_CONFLICT", L"CM_PROB_NOT_VERIFIED", L"CM_PROB_NEED_RESTART",
    L"CM_PROB_REENUMERATION", L"CM_PROB_PARTIAL_LOG_CONF", L"CM_PROB_UNKNOWN_RESOURCE", L"CM_PROB_REINSTALL",
    L"CM_PROB_REGISTRY", L"CM_PROB_VXDLDR", L"CM_PROB_WILL_BE_REMOVED", L"CM_PROB_DISABLED",
    L"CM_PROB_DEVLOADER_NOT_READY", L"CM_PROB_DEVICE_NOT_THERE", L"CM_PROB_MOVED", L"CM_PROB_TOO_EARLY",
    L"CM_PROB_NO_VALID_LOG_CONF", L"CM_PROB_FAILED_INSTALL", L"CM_PROB_HARDWARE_DISABLED", L"CM_PROB_CANT_SHARE_IRQ",
    L"CM_PROB_FAILED_ADD", L"CM_PROB_DISABLED_SERVICE", L"CM_PROB_TRANSLATION_FAILED", L"CM_PROB_NO_SOFTCONFIG",
    L"CM_PROB_BIOS_TABLE", L"CM_PROB_IRQ_TRANSLATION_FAILED", L"CM_PROB_FAILED_DRIVER_ENTRY",
    L"CM_PROB_DRIVER_FAILED_PRIOR_UNLOAD", L"CM_PROB_DRIVER_FAILED_LOAD", L"CM_PROB_DRIVER_SERVICE_KEY_INVALID",
    L"CM_PROB_LEGACY_SERVICE_NO_DEVICES", L"CM_PROB_DUPLICATE_DEVICE", L"CM_PROB_FAILED_POST_START",
    L"CM_PROB_HALTED", L"CM_PROB_PHANTOM", L"CM_PROB_SYSTEM_SHUTDOWN", L"CM_PROB_HELD_FOR_EJECT",
    L"CM_PROB_DRIVER_BLOCKED", L"CM_PROB_REGISTRY_TOO_LARGE"};
static_assert(std::size(problemNames) == 49);

BOOL missing() {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return FALSE;
}

}  // namespace

SetupApiBinding& SetupApiBinding::Instance() {
    static SetupApiBinding binding;
    return binding;
}

SetupApiBinding::SetupApiBinding() : m_nt(isNtFamily()) {
    HMODULE setup = loadSystemLibrary(L"SETUPAPI.dll");
    if (!setup) return;
    bool all = true;
    all &= find(setup, "SetupDiCreateDeviceInfoList", CreateDeviceInfoList);
    all &= find(setup, "SetupDiGetClassImageIndex", GetClassImageIndex);
    all &= find(setup, "SetupDiGetClassImageList", GetClassImageList);
    all &= find(setup, "SetupDiDestroyClassImageList", DestroyClassImageList);
    all &= find(setup, "SetupDiEnumDeviceInterfaces", EnumDeviceInterfaces);
    all &= find(setup, "SetupDiEnumDeviceInfo", EnumDeviceInfo);
    all &= find(setup, "SetupDiDestroyDeviceInfoList", DestroyDeviceInfoList);
    // The configuration manager lives in SETUPAPI.dll on the NT family, in CFGMGR32.dll elsewhere.
    HMODULE manager = m_nt ? setup : loadSystemLibrary(L"CFGMGR32.dll");
    all &= find(manager, "CM_Get_Child", GetChild);
    all &= find(manager, "CM_Get_Sibling", GetSibling);
    all &= find(manager, "CM_Get_Parent", GetParent);
    all &= find(manager, "CM_Open_DevNode_Key", OpenDevNodeKey);
    find(manager, "CM_Get_Device_ID_Size", m_getDeviceIdSize);
    find(manager, "CM_Get_DevNode_Status", m_getStatus);
    if (m_nt) {
        all &= find(setup, "SetupDiGetClassDevsW", m_getClassDevs);
        all &= find(setup, "SetupDiOpenDeviceInfoW", m_openDeviceInfo);
        all &= find(setup, "SetupDiGetDeviceInterfaceDetailW", m_getInterfaceDetail);
        all &= find(setup, "SetupDiGetDeviceRegistryPropertyW", m_getRegistryProperty);
        all &= find(setup, "CM_Get_DevNode_Registry_PropertyW", m_getNodeProperty);
        all &= find(setup, "SetupDiGetDeviceInstanceIdW", m_getInstanceId);
        all &= find(setup, "SetupDiGetClassDescriptionW", m_getClassDescription);
        all &= find(setup, "CM_Get_Device_IDW", m_getDeviceId);
        all &= find(setup, "CM_Request_Device_EjectW", m_requestEject);
    } else {
        all = false;
    }
    m_complete = all;
}

HDEVINFO SetupApiBinding::GetClassDevs(const GUID* classGuid, LPCWSTR enumerator, HWND parent, DWORD flags) const {
    if (!m_getClassDevs) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return INVALID_DEVINFO_HANDLE;
    }
    return m_getClassDevs(classGuid, enumerator, parent, flags);
}

BOOL SetupApiBinding::OpenDeviceInfo(HDEVINFO set, LPCWSTR instanceId, HWND parent, DWORD flags,
                                     PSP_DEVINFO_DATA data) const {
    return m_openDeviceInfo ? m_openDeviceInfo(set, instanceId, parent, flags, data) : missing();
}

BOOL SetupApiBinding::GetDeviceInterfaceDetail(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                               PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD size, LPDWORD required,
                                               PSP_DEVINFO_DATA device) const {
    return m_getInterfaceDetail ? m_getInterfaceDetail(set, interfaceData, detail, size, required, device) : missing();
}

BOOL SetupApiBinding::GetDeviceRegistryProperty(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD property, LPDWORD type,
                                                LPBYTE buffer, DWORD size, LPDWORD required) const {
    return m_getRegistryProperty ? m_getRegistryProperty(set, device, property, type, buffer, size, required)
                                 : missing();
}

CONFIGRET SetupApiBinding::GetDevNodeRegistryProperty(DEVINST node, ULONG property, ULONG* type, LPVOID buffer,
                                                      ULONG* length, ULONG flags) const {
    return m_getNodeProperty ? m_getNodeProperty(node, property, type, buffer, length, flags) : CR_CALL_NOT_IMPLEMENTED;
}

BOOL SetupApiBinding::GetDeviceInstanceId(HDEVINFO set, PSP_DEVINFO_DATA device, LPWSTR buffer, DWORD size,
                                          LPDWORD required) const {
    return m_getInstanceId ? m_getInstanceId(set, device, buffer, size, required) : missing();
}

BOOL SetupApiBinding::GetClassDescription(const GUID* classGuid, LPWSTR buffer, DWORD size, LPDWORD required) const {
    return m_getClassDescription ? m_getClassDescription(classGuid, buffer, size, required) : missing();
}

CONFIGRET SetupApiBinding::GetDeviceId(DEVINST node, std::wstring& id) const {
    if (!m_getDeviceIdSize || !m_getDeviceId) return CR_CALL_NOT_IMPLEMENTED;
    ULONG length = 0;
    CONFIGRET result = m_getDeviceIdSize(&length, node, 0);
    if (result != CR_SUCCESS) return result;
    std::vector<wchar_t> buffer(length + 1, L'\0');
    result = m_getDeviceId(node, buffer.data(), length + 1, 0);
    if (result == CR_SUCCESS) id.assign(buffer.data());
    return result;
}

CONFIGRET SetupApiBinding::RequestDeviceEject(DEVINST node, PNP_VETO_TYPE* vetoType, std::wstring* vetoName,
                                              ULONG length) const {
    if (!m_requestEject) return CR_CALL_NOT_IMPLEMENTED;
    std::vector<wchar_t> buffer(vetoName ? length + 1 : 0, L'\0');
    CONFIGRET result = m_requestEject(node, vetoType, vetoName ? buffer.data() : nullptr, vetoName ? length : 0, 0);
    if (vetoName) vetoName->assign(buffer.data());
    return result;
}

bool SetupApiBinding::IsDevNodeWorking(DEVINST node) const {
    ULONG status = 0;
    ULONG problem = 0;
    return m_getStatus && m_getStatus(&status, &problem, node, 0) == CR_SUCCESS && !(status & DN_HAS_PROBLEM);
}

std::wstring SetupApiBinding::ConfigRetText(CONFIGRET code) {
    if (code >= std::size(configRetNames)) return L"NUM_CR_RESULTS(60)";
    return platform::kernel::formatW(L"%ls(%u)", configRetNames[code], code);
}

std::wstring SetupApiBinding::ProblemText(ULONG problem) {
    if (problem == 0 || problem > std::size(problemNames)) return L"NUM_CM_PROB(50)";
    return platform::kernel::formatW(L"%ls(%u)", problemNames[problem - 1], problem);
}

Kernel32Binding& Kernel32Binding::Instance() {
    static Kernel32Binding binding;
    return binding;
}

Kernel32Binding::Kernel32Binding() {
    HMODULE kernel = loadSystemLibrary(L"KERNEL32.dll");
    m_complete = find(kernel, "GetVolumeNameForVolumeMountPointW", m_getVolumeName);
}

bool Kernel32Binding::GetVolumeNameForMountPoint(const std::wstring& mountPoint, std::wstring& volumeName) const {
    if (!m_getVolumeName) return false;
    std::vector<wchar_t> buffer(260, L'\0');
    if (!m_getVolumeName(mountPoint.c_str(), buffer.data(), 260)) return false;
    volumeName.assign(buffer.data());
    return true;
}
