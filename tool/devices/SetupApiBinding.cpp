/*
 * Binds the device setup and configuration manager functions at run time and gives callers one
 * wide-character interface to them. On the NT family calls go to the wide functions; elsewhere
 * they go to the narrow ones, with arguments, sizes and results converted here. Both bindings are
 * singletons that resolve their functions in the constructor, and the wrapper methods test the
 * pointer they need before calling it. A function that was not found therefore shows up as an
 * ordinary error result. The text helpers at the end turn configuration manager codes into names
 * for messages.
 */
#include "tool/devices/SetupApiBinding.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <optional>
#include <vector>

#include "platform/desktop/AnsiText.h"
#include "platform/desktop/OsVersion.h"
#include "platform/desktop/Registry.h"
#include "platform/desktop/SystemLibraries.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/LastError.h"

using platform::desktop::loadSystemLibrary;
using platform::desktop::procAs;
using platform::desktop::systemProcAddress;

namespace {

// Decides which set of functions the bindings use. A failed version query counts as not NT, which
// selects the narrow calls.
bool isNtFamily() {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    return GetVersionExW(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

// A null library gives a null pointer and false, so the constructors can pass on the result of a
// failed load without testing it.
template <class Pointer>
bool find(HMODULE library, const char* name, Pointer& pointer) {
    pointer = library ? procAs<Pointer>(systemProcAddress(library, name)) : nullptr;
    return pointer != nullptr;
}

// Indexed directly by the CONFIGRET code, so the order is fixed: entry 26 must stay
// CR_BUFFER_SMALL. An entry put in or left out shifts the names of all codes after it.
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

// Problem codes start at 1, so code n is entry n - 1: code 22 is entry 21, CM_PROB_DISABLED.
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

// Answers for a function that was not found the way a failing system call would: FALSE, with the
// reason in the thread's last error.
BOOL missing() {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return FALSE;
}

using platform::desktop::ansiToWide;
using platform::desktop::wideToAnsi;

// Sizes between the caller's wide form and the narrow calls: a 4-byte size field, then one wide
// character for every narrow one.
constexpr DWORD wideUnit = sizeof(wchar_t);
// A narrow size of 24 is 4 bytes of size field and 20 characters, so 20 * 2 + 4 = 44 wide. Sizes
// up to 4 hold no text and stay as they are.
DWORD wideSizeOf(DWORD narrow) { return narrow > 4 ? (narrow - 4) * wideUnit + 4 : narrow; }
// Undoes wideSizeOf: 44 gives 40 / 2 + 4 = 24. An odd byte left over is rounded away, so the
// narrow call is never offered more characters than the wide record can take.
DWORD narrowSizeOf(DWORD wide) { return wide > 4 ? (wide - 4) / wideUnit + 4 : wide; }

// A wide argument as the narrow call takes it; a null text stays null.
class NarrowArgument {
public:
    explicit NarrowArgument(LPCWSTR text) {
        if (text) m_text = wideToAnsi(text);
    }
    // The pointer lives only as long as this object. A temporary made in a call's argument list
    // lasts until that call has returned, which is long enough for the uses below.
    LPCSTR get() const { return m_text ? m_text->c_str() : nullptr; }

private:
    std::optional<std::string> m_text;
};

bool isText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Turns the narrow value a call wrote into `buffer` into its wide form in place; false (with the
// first four bytes zeroed) when the wide form does not fit `size` bytes.
bool widenInPlace(DWORD type, LPBYTE buffer, DWORD size, DWORD narrowLength) {
    // Numbers and binary data have no narrow form, so their bytes stay untouched.
    if (!isText(type)) return true;
    // Converted by length rather than up to the first null, because a REG_MULTI_SZ value has nulls
    // between its strings. The result is a separate string, since the buffer is both source and
    // target.
    const std::wstring wide = ansiToWide(std::string_view(reinterpret_cast<const char*>(buffer),
                                                          std::min(narrowLength, size)));
    const std::size_t bytes = wide.size() * sizeof(wchar_t);
    // A narrow value of 10 single-byte characters needs 20 bytes; in a buffer of 16 it fails, and
    // the zeroed start makes the buffer read as an empty text.
    if (bytes > size) {
        if (size >= 4) std::memset(buffer, 0, 4);
        return false;
    }
    std::memcpy(buffer, wide.data(), bytes);
    return true;
}

// A narrow text call with the caller's wide buffer of `size` characters: a narrow buffer of the
// scaled size, the required size scaled back, the text converted within the caller's buffer.
template <class Call>
BOOL narrowTextCall(LPWSTR buffer, DWORD size, LPDWORD required, Call call) {
    DWORD needed = 0;
    // A size query: the narrow call gets no buffer, and only the required size comes back.
    if (!buffer || size == 0) {
        const BOOL ok = call(nullptr, 0, &needed);
        const DWORD error = GetLastError();
        // Scaled with the same formula that line the real call uses in reverse: if 30 is needed,
        // the caller is told 56, and a buffer of 56 is offered to the narrow call as 30 again.
        if (required) *required = wideSizeOf(needed);
        SetLastError(error);
        return ok;
    }
    const DWORD narrowSize = narrowSizeOf(size);
    // The extra zero keeps the text terminated even if the call fills all of narrowSize.
    std::vector<char> narrow(narrowSize + 1, '\0');
    const BOOL ok = call(narrow.data(), narrowSize, &needed);
    // Saved at once and restored before returning, so that nothing done in between can change the
    // error the caller reads.
    const DWORD error = GetLastError();
    if (required) *required = wideSizeOf(needed);
    if (!ok) {
        SetLastError(error);
        return FALSE;
    }
    const std::wstring text = ansiToWide(narrow.data());
    // Limited by both sizes, less one for the terminator: a caller's size of 100 gives a narrow
    // size of 52, hence at most 51 characters. Size is not 0 here, so the subtraction cannot wrap.
    const std::size_t count = std::min<std::size_t>(text.size(), std::min(narrowSize, size) - 1);
    std::wmemcpy(buffer, text.data(), count);
    buffer[count] = L'\0';
    return TRUE;
}

}  // namespace

SetupApiBinding& SetupApiBinding::Instance() {
    // Built on the first call; the language guarantees a single construction even when several
    // threads arrive together.
    static SetupApiBinding binding;
    return binding;
}

SetupApiBinding::SetupApiBinding() : m_nt(isNtFamily()) {
    HMODULE setup = loadSystemLibrary(L"SETUPAPI.dll");
    // Without the library nothing is looked up, and m_complete is not assigned here.
    if (!setup) return;
    bool all = true;
    // The &= does not short-circuit as && would: after one missing function the remaining ones are
    // still looked up, so the wrappers that have theirs keep working.
    all &= find(setup, "SetupDiCreateDeviceInfoList", CreateDeviceInfoList);
    all &= find(setup, "SetupDiGetClassImageIndex", GetClassImageIndex);
    all &= find(setup, "SetupDiGetClassImageList", GetClassImageList);
    all &= find(setup, "SetupDiDestroyClassImageList", DestroyClassImageList);
    all &= find(setup, "SetupDiEnumDeviceInterfaces", EnumDeviceInterfaces);
    all &= find(setup, "SetupDiEnumDeviceInfo", EnumDeviceInfo);
    all &= find(setup, "SetupDiDestroyDeviceInfoList", DestroyDeviceInfoList);
    all &= find(setup, "SetupDiGetClassDescriptionA", m_getClassDescriptionA);
    all &= find(setup, "SetupDiOpenDeviceInfoA", m_openDeviceInfoA);
    all &= find(setup, "SetupDiGetDeviceInterfaceDetailA", m_getInterfaceDetailA);
    all &= find(setup, "SetupDiGetClassDevsA", m_getClassDevsA);
    all &= find(setup, "SetupDiGetDeviceRegistryPropertyA", m_getRegistryPropertyA);
    all &= find(setup, "SetupDiGetDeviceInstanceIdA", m_getInstanceIdA);
    // The configuration manager lives in SETUPAPI.dll on the NT family, in CFGMGR32.dll elsewhere.
    HMODULE manager = m_nt ? setup : loadSystemLibrary(L"CFGMGR32.dll");
    all &= find(manager, "CM_Get_DevNode_Registry_PropertyA", m_getNodePropertyA);
    all &= find(manager, "CM_Get_Child", GetChild);
    all &= find(manager, "CM_Get_Sibling", GetSibling);
    all &= find(manager, "CM_Get_Parent", GetParent);
    all &= find(manager, "CM_Get_Device_IDA", m_getDeviceIdA);
    // This function and the next do not count towards completeness. GetDeviceId and the two status
    // checks test these pointers themselves.
    find(manager, "CM_Get_Device_ID_Size", m_getDeviceIdSize);
    find(manager, "CM_Get_DevNode_Status", m_getStatus);
    all &= find(manager, "CM_Request_Device_EjectA", m_requestEjectA);
    all &= find(manager, "CM_Open_DevNode_Key", OpenDevNodeKey);
    // The wide functions are required only where the wrappers use them. The narrow ones above are
    // required on both families.
    if (m_nt) {
        all &= find(setup, "CM_Get_DevNode_Registry_PropertyW", m_getNodeProperty);
        all &= find(setup, "SetupDiGetClassDescriptionW", m_getClassDescription);
        all &= find(setup, "SetupDiOpenDeviceInfoW", m_openDeviceInfo);
        all &= find(setup, "SetupDiGetDeviceInterfaceDetailW", m_getInterfaceDetail);
        all &= find(setup, "SetupDiGetClassDevsW", m_getClassDevs);
        all &= find(setup, "SetupDiGetDeviceRegistryPropertyW", m_getRegistryProperty);
        all &= find(setup, "SetupDiGetDeviceInstanceIdW", m_getInstanceId);
        all &= find(setup, "CM_Get_Device_IDW", m_getDeviceId);
        all &= find(setup, "CM_Request_Device_EjectW", m_requestEject);
    }
    m_complete = all;
}

HDEVINFO SetupApiBinding::GetClassDevs(const GUID* classGuid, LPCWSTR enumerator, HWND parent, DWORD flags) const {
    // Failure is INVALID_DEVINFO_HANDLE here, not null, so missing() cannot serve as the answer.
    if (m_nt ? !m_getClassDevs : !m_getClassDevsA) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return INVALID_DEVINFO_HANDLE;
    }
    if (m_nt) return m_getClassDevs(classGuid, enumerator, parent, flags);
    return m_getClassDevsA(classGuid, NarrowArgument(enumerator).get(), parent, flags);
}

// A null instance id reaches the narrow call as null too, since NarrowArgument keeps the
// difference between null and empty.
BOOL SetupApiBinding::OpenDeviceInfo(HDEVINFO set, LPCWSTR instanceId, HWND parent, DWORD flags,
                                     PSP_DEVINFO_DATA data) const {
    if (m_nt) return m_openDeviceInfo ? m_openDeviceInfo(set, instanceId, parent, flags, data) : missing();
    return m_openDeviceInfoA ? m_openDeviceInfoA(set, NarrowArgument(instanceId).get(), parent, flags, data)
                             : missing();
}

BOOL SetupApiBinding::GetDeviceInterfaceDetail(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                               PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD size, LPDWORD required,
                                               PSP_DEVINFO_DATA device) const {
    if (m_nt) {
        return m_getInterfaceDetail ? m_getInterfaceDetail(set, interfaceData, detail, size, required, device)
                                    : missing();
    }
    if (!m_getInterfaceDetailA) return missing();
    DWORD needed = 0;
    // The size query: the required size comes back as that of a wide record, which the caller can
    // allocate and pass in again.
    if (!detail || size == 0) {
        const BOOL ok = m_getInterfaceDetailA(set, interfaceData, nullptr, 0, &needed, device);
        const DWORD error = GetLastError();
        if (required) *required = wideSizeOf(needed);
        SetLastError(error);
        return ok;
    }
    const DWORD narrowSize = narrowSizeOf(size);
    // Never smaller than the fixed part of the record, so that cbSize can be written even when the
    // caller's size is tiny. The call itself is still told narrowSize.
    std::vector<BYTE> record(std::max<DWORD>(narrowSize, SP_DEVICE_INTERFACE_DETAIL_DATA_A_SIZE) + 1, 0);
    auto* narrow = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(record.data());
    // The system checks this field to recognise the structure, so it must hold the narrow record's
    // size and not the caller's.
    narrow->cbSize = SP_DEVICE_INTERFACE_DETAIL_DATA_A_SIZE;
    const BOOL ok = m_getInterfaceDetailA(set, interfaceData, narrow, narrowSize, &needed, device);
    const DWORD error = GetLastError();
    if (required) *required = wideSizeOf(needed);
    if (!ok) {
        SetLastError(error);
        return FALSE;
    }
    // The path, converted, within the caller's record.
    const std::wstring path = ansiToWide(narrow->DevicePath);
    // The path begins after the 4-byte size field: a record of 44 bytes has room for 20
    // characters, 19 of the path and the terminator.
    const std::size_t room = (size - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(WCHAR);
    const std::size_t count = std::min(path.size(), room - 1);
    std::wmemcpy(detail->DevicePath, path.data(), count);
    detail->DevicePath[count] = L'\0';
    return TRUE;
}

BOOL SetupApiBinding::GetDeviceRegistryProperty(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD property, LPDWORD type,
                                                LPBYTE buffer, DWORD size, LPDWORD required) const {
    if (m_nt) {
        return m_getRegistryProperty ? m_getRegistryProperty(set, device, property, type, buffer, size, required)
                                     : missing();
    }
    if (!m_getRegistryPropertyA) return missing();
    // Kept in a local because the type decides whether the value is converted, even when the
    // caller passes no type pointer.
    DWORD valueType = 0;
    DWORD needed = 0;
    if (!buffer) {
        const BOOL ok = m_getRegistryPropertyA(set, device, property, &valueType, nullptr, size, &needed);
        const DWORD error = GetLastError();
        if (type) *type = valueType;
        // The size is doubled whatever the type, so it may be more than a number or binary value
        // needs: 10 narrow bytes are announced as 20.
        if (required) *required = needed * wideUnit;
        SetLastError(error);
        return ok;
    }
    const BOOL ok = m_getRegistryPropertyA(set, device, property, &valueType, buffer, size, &needed);
    const DWORD error = GetLastError();
    if (type) *type = valueType;
    if (required) *required = needed;
    if (!ok) {
        SetLastError(error);
        return FALSE;
    }
    // The narrow value fitted, but its wide form may not. The caller then sees the same error as
    // for a buffer that was too small from the start.
    if (!widenInPlace(valueType, buffer, size, needed)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    return TRUE;
}

CONFIGRET SetupApiBinding::GetDevNodeRegistryProperty(DEVINST node, ULONG property, ULONG* type, LPVOID buffer,
                                                      ULONG* length, ULONG flags) const {
    if (m_nt) {
        return m_getNodeProperty ? m_getNodeProperty(node, property, type, buffer, length, flags)
                                 : CR_CALL_NOT_IMPLEMENTED;
    }
    if (!m_getNodePropertyA) return CR_CALL_NOT_IMPLEMENTED;
    ULONG valueType = 0;
    // The call overwrites *length with the value's length, so the buffer's capacity has to be
    // saved first for widenInPlace.
    const ULONG size = length ? *length : 0;
    const CONFIGRET result = m_getNodePropertyA(node, property, &valueType, buffer, length, flags);
    if (type) *type = valueType;
    // On a size query the result passes through unchanged: GetDevNodeText relies on seeing
    // CR_BUFFER_SMALL from it.
    if (!buffer) {
        if (length) *length *= wideUnit;
        return result;
    }
    if (result != CR_SUCCESS) return result;
    // As the system's narrow path answers a text that does not fit: the error code itself.
    if (!widenInPlace(valueType, static_cast<LPBYTE>(buffer), size, length ? *length : 0)) {
        return ERROR_INSUFFICIENT_BUFFER;
    }
    return CR_SUCCESS;
}

BOOL SetupApiBinding::GetDeviceInstanceId(HDEVINFO set, PSP_DEVINFO_DATA device, LPWSTR buffer, DWORD size,
                                          LPDWORD required) const {
    if (m_nt) return m_getInstanceId ? m_getInstanceId(set, device, buffer, size, required) : missing();
    if (!m_getInstanceIdA) return missing();
    // The lambda carries the set and device, leaving narrowTextCall only the buffer, size and
    // required size to deal with.
    return narrowTextCall(buffer, size, required,
                          [&](LPSTR b, DWORD s, LPDWORD r) { return m_getInstanceIdA(set, device, b, s, r); });
}

BOOL SetupApiBinding::GetClassDescription(const GUID* classGuid, LPWSTR buffer, DWORD size, LPDWORD required) const {
    if (m_nt) return m_getClassDescription ? m_getClassDescription(classGuid, buffer, size, required) : missing();
    if (!m_getClassDescriptionA) return missing();
    return narrowTextCall(buffer, size, required,
                          [&](LPSTR b, DWORD s, LPDWORD r) { return m_getClassDescriptionA(classGuid, b, s, r); });
}

CONFIGRET SetupApiBinding::GetDeviceId(DEVINST node, std::wstring& id) const {
    if (!m_getDeviceIdSize || !(m_nt ? m_getDeviceId != nullptr : m_getDeviceIdA != nullptr)) {
        return CR_CALL_NOT_IMPLEMENTED;
    }
    ULONG length = 0;
    // The reported length leaves out the terminator, hence the + 1 in both branches. On any
    // failure `id` keeps its former text.
    CONFIGRET result = m_getDeviceIdSize(&length, node, 0);
    if (result != CR_SUCCESS) return result;
    if (m_nt) {
        std::vector<wchar_t> buffer(length + 1, L'\0');
        result = m_getDeviceId(node, buffer.data(), length + 1, 0);
        if (result == CR_SUCCESS) id.assign(buffer.data());
    } else {
        std::vector<char> buffer(length + 1, '\0');
        result = m_getDeviceIdA(node, buffer.data(), length + 1, 0);
        if (result == CR_SUCCESS) id = ansiToWide(buffer.data());
    }
    return result;
}

CONFIGRET SetupApiBinding::RequestDeviceEject(DEVINST node, PNP_VETO_TYPE* vetoType, std::wstring* vetoName,
                                              ULONG length) const {
    if (m_nt) {
        if (!m_requestEject) return CR_CALL_NOT_IMPLEMENTED;
        // One zeroed character more than the call is told about, so the text is terminated. The
        // name is assigned whatever the result, and becomes empty when the call wrote none.
        std::vector<wchar_t> buffer(vetoName ? length + 1 : 0, L'\0');
        CONFIGRET result = m_requestEject(node, vetoType, vetoName ? buffer.data() : nullptr, vetoName ? length : 0, 0);
        if (vetoName) vetoName->assign(buffer.data());
        return result;
    }
    if (!m_requestEjectA) return CR_CALL_NOT_IMPLEMENTED;
    // The caller's length in characters, passed as the bytes a wide buffer of that length holds.
    const ULONG bytes = length * wideUnit;
    // For a length of 260 the narrow call is offered 520 bytes, with one more kept for the
    // terminator.
    std::vector<char> buffer(vetoName ? bytes + 1 : 0, '\0');
    CONFIGRET result = m_requestEjectA(node, vetoType, vetoName ? buffer.data() : nullptr, vetoName ? bytes : 0, 0);
    if (vetoName) *vetoName = ansiToWide(buffer.data());
    return result;
}

bool SetupApiBinding::IsDevNodeWorking(DEVINST node) const {
    ULONG status = 0;
    ULONG problem = 0;
    // False also when the status function is missing or the node cannot be queried, so false alone
    // does not prove that the device has a problem.
    return m_getStatus && m_getStatus(&status, &problem, node, 0) == CR_SUCCESS && !(status & DN_HAS_PROBLEM);
}

bool SetupApiBinding::IsDevNodeStarted(DEVINST node) const {
    ULONG status = 0;
    ULONG problem = 0;
    // Asks for a different flag than IsDevNodeWorking: a node can be free of problems and still
    // not be started.
    return m_getStatus && m_getStatus(&status, &problem, node, 0) == CR_SUCCESS && (status & DN_STARTED);
}

std::wstring SetupApiBinding::GetDevNodeText(DEVINST node, ULONG property) const {
    ULONG length = 0;
    // With no buffer and a length of 0, a property that has a value must answer CR_BUFFER_SMALL.
    // Any other answer, such as an absent property, gives an empty text.
    if (GetDevNodeRegistryProperty(node, property, nullptr, nullptr, &length, 0) != CR_BUFFER_SMALL) return {};
    // Lengths are in bytes: 30 bytes make 15 characters plus one spare zero, and 32 bytes are then
    // offered to the second call.
    std::vector<wchar_t> text(length / sizeof(wchar_t) + 1, L'\0');
    length = static_cast<ULONG>(text.size() * sizeof(wchar_t));
    if (GetDevNodeRegistryProperty(node, property, nullptr, text.data(), &length, 0) != CR_SUCCESS) return {};
    // Copied up to the first null, so of a list of strings only the first is returned.
    return text.data();
}

std::wstring SetupApiBinding::ConfigRetText(CONFIGRET code) {
    // Codes beyond the table share one fixed text. Within it the number follows the name, as in
    // CR_BUFFER_SMALL(26).
    if (code >= std::size(configRetNames)) return L"NUM_CR_RESULTS(60)";
    return platform::kernel::formatW(L"%ls(%u)", configRetNames[code], code);
}

std::wstring SetupApiBinding::ProblemText(ULONG problem) {
    // 0 must be caught here, since problem - 1 would wrap round to a huge index. The last named
    // code is 49.
    if (problem == 0 || problem > std::size(problemNames)) return L"NUM_CM_PROB(50)";
    return platform::kernel::formatW(L"%ls(%u)", problemNames[problem - 1], problem);
}

Kernel32Binding& Kernel32Binding::Instance() {
    static Kernel32Binding binding;
    return binding;
}

Kernel32Binding::Kernel32Binding() : m_nt(isNtFamily()) {
    HMODULE kernel = loadSystemLibrary(L"KERNEL32.dll");
    // The narrow function is required on both families, the wide one only on NT, where it is the
    // one used.
    m_complete = find(kernel, "GetVolumeNameForVolumeMountPointA", m_getVolumeNameA);
    if (m_nt) m_complete &= find(kernel, "GetVolumeNameForVolumeMountPointW", m_getVolumeName);
}

// The system call expects the mount point to end in a backslash; it is passed on as given.
// `volumeName` changes only on success.
bool Kernel32Binding::GetVolumeNameForMountPoint(const std::wstring& mountPoint, std::wstring& volumeName) const {
    if (m_nt) {
        if (!m_getVolumeName) return false;
        std::vector<wchar_t> buffer(260, L'\0');
        if (!m_getVolumeName(mountPoint.c_str(), buffer.data(), 260)) return false;
        volumeName.assign(buffer.data());
        return true;
    }
    if (!m_getVolumeNameA) return false;
    std::vector<char> buffer(260, '\0');
    if (!m_getVolumeNameA(wideToAnsi(mountPoint).c_str(), buffer.data(), 260)) return false;
    volumeName = ansiToWide(buffer.data());
    return true;
}
