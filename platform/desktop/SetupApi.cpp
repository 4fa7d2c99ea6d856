/*
 * Answers the Windows SetupDi and CM_ device queries from the desktop device backend.
 * SetupDiGetClassDevsW copies matching nodes and interfaces into a set object kept behind a
 * handle, and the enumeration, detail and property calls read that copy, finding their entry again
 * through the DevInst or Reserved value an earlier call left in the caller's structure. The CM_
 * calls use no set: they ask the backend afresh each time, so they can see a change that an
 * existing set does not. Both families build property values through propertyValue. SetupDi calls
 * report failure through SetLastError, CM_ calls through their return code.
 */
#include "platform/desktop/SetupApi.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "platform/desktop/DeviceBackend.h"
#include "platform/desktop/DeviceGuids.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/KernelObject.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/TextCase.h"

using namespace platform;
using platform::desktop::DeviceInterfaceInfo;
using platform::desktop::DeviceNodeInfo;

namespace {

// A device information set: a snapshot of nodes, and for interface sets of their interfaces.
class DeviceInfoSet final : public kernel::KernelObject {
public:
    std::vector<DeviceNodeInfo> nodes;
    // Filled only while SetupDiGetClassDevsW builds the set. Positions must not change afterwards,
    // because callers hold them, plus one, in Reserved.
    std::vector<DeviceInterfaceInfo> interfaces;

    // The pointer refers into the vector, so it must not be kept across addNode, which may
    // reallocate. Null means the set has no such node.
    const DeviceNodeInfo* node(DWORD devInst) const {
        for (const auto& n : nodes) {
            if (n.devInst == devInst) return &n;
        }
        return nullptr;
    }
    // A node is entered once per devInst and the first copy wins. A device with two interfaces of
    // one class therefore appears once in the node enumeration.
    void addNode(const DeviceNodeInfo& info) {
        if (!node(info.devInst)) nodes.push_back(info);
    }
};

// Sets ERROR_INVALID_HANDLE when the handle is not a device information set, so callers only
// return FALSE. The shared pointer keeps the set alive for the length of the call.
std::shared_ptr<DeviceInfoSet> setOf(HDEVINFO set) {
    auto object = kernel::lookupHandleAs<DeviceInfoSet>(set);
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

std::shared_ptr<desktop::DeviceBackend> backendOrFail() {
    auto backend = desktop::deviceBackend();
    if (!backend) SetLastError(ERROR_NO_MORE_ITEMS);
    return backend;
}

// Leaves cbSize alone: it belongs to the caller, who sets it before the call.
void fillDevInfo(const DeviceNodeInfo& node, PSP_DEVINFO_DATA data) {
    data->ClassGuid = node.classGuid;
    data->DevInst = node.devInst;
    data->Reserved = 0;
}

// The caller must have set cbSize. A null pointer or another size fails with
// ERROR_INVALID_PARAMETER before anything is written to the structure.
bool validDevInfo(PSP_DEVINFO_DATA data) {
    if (!data || data->cbSize != SP_DEVINFO_DATA_SIZE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

// A text value as the registry holds it: wide characters and a terminator.
std::vector<BYTE> textValue(const std::wstring& text) {
    // The vector starts zeroed and the copy leaves out the last character, which thus stays as the
    // terminator. A three-letter text takes 4 * sizeof(wchar_t) bytes, 16 where wchar_t has four
    // bytes.
    std::vector<BYTE> bytes((text.size() + 1) * sizeof(wchar_t), 0);
    std::memcpy(bytes.data(), text.c_str(), text.size() * sizeof(wchar_t));
    return bytes;
}

// The value of a property code: its type and bytes; false when the node has no such value.
bool propertyValue(const DeviceNodeInfo& node, DWORD property, DWORD& type, std::vector<BYTE>& bytes) {
    auto text = [&](const std::wstring& value) {
        // An empty text counts as a missing value, so callers report "no such value" rather than
        // return an empty string.
        if (value.empty()) return false;
        type = REG_SZ;
        bytes = textValue(value);
        return true;
    };
    switch (property) {
    case SPDRP_DEVICEDESC: return text(node.description);
    case SPDRP_CLASS: return text(node.className);
    // A node without a setup class holds GUID_NULL; it reports no value instead of a GUID made of
    // zeros.
    case SPDRP_CLASSGUID:
        return node.classGuid != GUID_NULL && text(desktop::guidText(node.classGuid));
    case SPDRP_DRIVER: return text(node.driverKey);
    case SPDRP_FRIENDLYNAME: return text(node.friendlyName);
    case SPDRP_ENUMERATOR_NAME: return text(node.enumerator);
    case SPDRP_CAPABILITIES:
        type = REG_DWORD;
        bytes.resize(4);
        std::memcpy(bytes.data(), &node.capabilities, 4);
        return true;
    default: return false;
    }
}

// Copies a wide text with its terminator into a buffer of `size` characters.
bool copyText(const std::wstring& text, LPWSTR buffer, DWORD size) {
    // Needs room for the text and its terminator: a text of 10 characters needs a size of 11. On
    // failure nothing is written, so no caller gets a shortened text.
    if (!buffer || size < text.size() + 1) return false;
    std::wmemcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

// Gives a fresh copy of the node from the backend. No backend and an unknown devInst both come
// back empty, so the CM_ calls treat them alike.
std::optional<DeviceNodeInfo> nodeOf(DEVINST devInst) {
    auto backend = desktop::deviceBackend();
    return backend ? backend->deviceNode(devInst) : std::nullopt;
}

}  // namespace

// Takes one of three routes: interfaces of a class, all nodes, or the nodes of one class. The
// interface flag is tested first and wins over DIGCF_ALLCLASSES. Without a backend the result is
// still a valid handle, to an empty set, so the caller's first enumeration ends with
// ERROR_NO_MORE_ITEMS.
HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR enumerator, HWND, DWORD flags) {
    auto backend = desktop::deviceBackend();
    auto set = std::make_shared<DeviceInfoSet>();
    if (backend) {
        if (flags & DIGCF_DEVICEINTERFACE) {
            if (!classGuid) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return INVALID_DEVINFO_HANDLE;
            }
            // Only the class's interfaces and their own nodes are looked at, not the whole tree.
            for (auto& itf : backend->deviceInterfacesOf(*classGuid)) {
                // The node is looked up before the interface is moved from, since the lookup needs
                // its devInst. An interface whose node is not found is left out, so detail calls
                // can name the owning device.
                if (auto node = backend->deviceNode(itf.devInst)) {
                    set->interfaces.push_back(std::move(itf));
                    set->addNode(*node);
                }
            }
        } else if (flags & DIGCF_ALLCLASSES) {
            for (auto& node : backend->deviceNodes()) {
                // A null enumerator means no filter; otherwise the names are compared without
                // regard to case.
                if (!enumerator || kernel::equalIgnoringCase(node.enumerator, enumerator)) set->addNode(node);
            }
        } else if (classGuid) {
            // Only the class's nodes are copied, not the whole tree.
            for (auto& node : backend->deviceNodesOf(*classGuid)) {
                if (!enumerator || kernel::equalIgnoringCase(node.enumerator, enumerator)) set->addNode(node);
            }
        }
    }
    return kernel::makeHandle(std::move(set));
}

// Starts with no nodes; SetupDiOpenDeviceInfoW is what adds them one by one.
HDEVINFO SetupDiCreateDeviceInfoList(const GUID*, HWND) {
    return kernel::makeHandle(std::make_shared<DeviceInfoSet>());
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) {
    // Checks the kind of handle first, so that a handle to some other object is refused rather
    // than closed.
    if (!setOf(set)) return FALSE;
    return CloseHandle(set);
}

// Looks a node up by its instance id and adds it to the set, after which the property and instance
// id calls accept it. `data` may be null when the caller only wants the node added, but if given,
// its cbSize must be right.
BOOL SetupDiOpenDeviceInfoW(HDEVINFO handle, LPCWSTR instanceId, HWND, DWORD, PSP_DEVINFO_DATA data) {
    auto set = setOf(handle);
    if (!set) return FALSE;
    if (!instanceId || (data && data->cbSize != SP_DEVINFO_DATA_SIZE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto backend = backendOrFail();
    if (auto node = backend ? backend->deviceNodeById(instanceId) : std::nullopt) {
        set->addNode(*node);
        if (data) fillDevInfo(*node, data);
        return TRUE;
    }
    SetLastError(ERROR_NO_SUCH_DEVINST);
    return FALSE;
}

BOOL SetupDiEnumDeviceInfo(HDEVINFO handle, DWORD index, PSP_DEVINFO_DATA data) {
    auto set = setOf(handle);
    if (!set || !validDevInfo(data)) return FALSE;
    // Callers count up from 0 until this error. Nodes are only ever appended, so an index already
    // handed out keeps naming the same node.
    if (index >= set->nodes.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    fillDevInfo(set->nodes[index], data);
    return TRUE;
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO handle, PSP_DEVINFO_DATA device, const GUID* interfaceClass,
                                 DWORD index, PSP_DEVICE_INTERFACE_DATA data) {
    auto set = setOf(handle);
    if (!set) return FALSE;
    if (!interfaceClass || !data || data->cbSize != SP_DEVICE_INTERFACE_DATA_SIZE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD seen = 0;
    for (std::size_t i = 0; i < set->interfaces.size(); ++i) {
        const auto& itf = set->interfaces[i];
        // Skipped interfaces do not count towards `index`, which numbers only those that match
        // both the class and the optional device.
        if (itf.interfaceClass != *interfaceClass) continue;
        if (device && device->DevInst != itf.devInst) continue;
        if (seen++ == index) {
            data->InterfaceClassGuid = itf.interfaceClass;
            data->Flags = 1;  // active
            // Stores the position in the whole set, not among the matches, and adds one so that 0
            // can mean "not filled in". If the device filter matches positions 1 and 2, index 1
            // gives Reserved 3, and the detail call reads interfaces[2].
            data->Reserved = i + 1;
            return TRUE;
        }
    }
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
}

// Meant to be called twice: first with a null `detail` and size 0, which fails with
// ERROR_INSUFFICIENT_BUFFER but reports the size, then with a buffer of that size whose cbSize is
// set.
BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO handle, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize,
                                      LPDWORD requiredSize, PSP_DEVINFO_DATA device) {
    auto set = setOf(handle);
    if (!set) return FALSE;
    // Reserved must come from SetupDiEnumDeviceInterfaces on this same set; the check only keeps
    // the position within range.
    if (!interfaceData || interfaceData->Reserved == 0 || interfaceData->Reserved > set->interfaces.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto& itf = set->interfaces[interfaceData->Reserved - 1];
    // Counts bytes from the start of the structure: the offset of DevicePath, then the path with
    // its terminator.
    const DWORD needed =
        static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) + (itf.path.size() + 1) * sizeof(WCHAR));
    if (requiredSize) *requiredSize = needed;
    if (!detail) {
        // A null buffer with a non-zero size is a contradictory request, and gets a different
        // error from the plain size query.
        if (detailSize != 0) {
            SetLastError(ERROR_INVALID_USER_BUFFER);
            return FALSE;
        }
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (detail->cbSize != SP_DEVICE_INTERFACE_DETAIL_DATA_W_SIZE) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (detailSize < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (device) {
        // Checked before the path is copied, so a bad device structure fails the call with the
        // detail buffer untouched.
        if (!validDevInfo(device)) return FALSE;
        if (const auto* node = set->node(itf.devInst)) fillDevInfo(*node, device);
    }
    std::memcpy(detail->DevicePath, itf.path.c_str(), (itf.path.size() + 1) * sizeof(WCHAR));
    return TRUE;
}

BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO handle, PSP_DEVINFO_DATA device, DWORD property,
                                       LPDWORD valueType, LPBYTE buffer, DWORD size,
                                       LPDWORD requiredSize) {
    auto set = setOf(handle);
    if (!set || !validDevInfo(device)) return FALSE;
    const auto* node = set->node(device->DevInst);
    if (!node) {
        SetLastError(ERROR_NO_SUCH_DEVINST);
        return FALSE;
    }
    DWORD type = 0;
    std::vector<BYTE> bytes;
    // ERROR_INVALID_DATA tells the caller that the node lacks this property, as distinct from a
    // buffer that is too small.
    if (!propertyValue(*node, property, type, bytes)) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    if (valueType) *valueType = type;
    // Set before the size check, so that a failed call still tells the caller how many bytes to
    // allocate.
    if (requiredSize) *requiredSize = static_cast<DWORD>(bytes.size());
    if (!buffer || size < bytes.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, bytes.data(), bytes.size());
    return TRUE;
}

BOOL SetupDiGetDeviceInstanceIdW(HDEVINFO handle, PSP_DEVINFO_DATA device, LPWSTR buffer, DWORD size,
                                 LPDWORD requiredSize) {
    auto set = setOf(handle);
    if (!set || !validDevInfo(device)) return FALSE;
    const auto* node = set->node(device->DevInst);
    if (!node) {
        SetLastError(ERROR_NO_SUCH_DEVINST);
        return FALSE;
    }
    // Counts characters, not bytes, and includes the terminator, unlike the length from
    // CM_Get_Device_ID_Size.
    if (requiredSize) *requiredSize = static_cast<DWORD>(node->instanceId.size() + 1);
    if (!copyText(node->instanceId, buffer, size)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    return TRUE;
}

BOOL SetupDiGetClassDescriptionW(const GUID* classGuid, LPWSTR buffer, DWORD size, LPDWORD requiredSize) {
    if (!classGuid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::wstring text = desktop::setupClassDescription(*classGuid);
    if (text.empty()) {
        SetLastError(ERROR_INVALID_CLASS);
        return FALSE;
    }
    if (requiredSize) *requiredSize = static_cast<DWORD>(text.size() + 1);
    if (!copyText(text, buffer, size)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    return TRUE;
}

namespace {

// The classes the image list knows, in image order.
const GUID* const imageClasses[] = {&GUID_DEVCLASS_USB,    &GUID_DEVCLASS_DISKDRIVE, &GUID_DEVCLASS_VOLUME,
                                    &GUID_DEVCLASS_HIDCLASS, &GUID_DEVCLASS_RECOVERY};

// The list itself holds nothing the tool draws; it only answers indexes.
struct ClassImageList {};

}  // namespace

BOOL SetupDiGetClassImageList(PSP_CLASSIMAGELIST_DATA data) {
    if (!data || data->cbSize != SP_CLASSIMAGELIST_DATA_SIZE) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    // The caller owns this object through the structure until SetupDiDestroyClassImageList deletes
    // it.
    data->ImageList = new ClassImageList;
    return TRUE;
}

BOOL SetupDiDestroyClassImageList(PSP_CLASSIMAGELIST_DATA data) {
    if (!data || data->cbSize != SP_CLASSIMAGELIST_DATA_SIZE || !data->ImageList) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The cast gives back the type that was allocated, which delete needs. Clearing the field
    // afterwards makes a second destroy of the same structure fail instead of deleting twice.
    delete static_cast<ClassImageList*>(data->ImageList);
    data->ImageList = nullptr;
    return TRUE;
}

BOOL SetupDiGetClassImageIndex(PSP_CLASSIMAGELIST_DATA data, const GUID* classGuid, int* index) {
    if (!data || !data->ImageList || !classGuid || !index) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The position in imageClasses is the answer: a disk drive class gives 1, and a class not
    // among the five gives 5. Reordering the table changes the indexes callers receive.
    for (int i = 0; i < static_cast<int>(std::size(imageClasses)); ++i) {
        if (*imageClasses[i] == *classGuid) {
            *index = i;
            return TRUE;
        }
    }
    // Unknown classes show the list's generic image, which follows the known ones.
    *index = static_cast<int>(std::size(imageClasses));
    return TRUE;
}

CONFIGRET CM_Get_Parent(PDEVINST parent, DEVINST devInst, ULONG) {
    if (!parent) return CR_INVALID_POINTER;
    *parent = 0;
    auto node = nodeOf(devInst);
    if (!node) return CR_INVALID_DEVNODE;
    // Parent 0 marks a node at the top of the tree; it is reported as having no parent rather than
    // returned as a device.
    if (node->parent == 0) return CR_NO_SUCH_DEVNODE;
    *parent = node->parent;
    return CR_SUCCESS;
}

namespace {

// Walks all nodes and keeps the backend's listing order. CM_Get_Child and CM_Get_Sibling both rely
// on that order, so together they step through the children one after another.
std::vector<DEVINST> childrenOf(DEVINST devInst) {
    std::vector<DEVINST> children;
    if (auto backend = desktop::deviceBackend()) {
        for (auto& node : backend->deviceNodes()) {
            if (node.parent == devInst) children.push_back(node.devInst);
        }
    }
    return children;
}

}  // namespace

CONFIGRET CM_Get_Child(PDEVINST child, DEVINST devInst, ULONG) {
    if (!child) return CR_INVALID_POINTER;
    *child = 0;
    if (!nodeOf(devInst)) return CR_INVALID_DEVNODE;
    auto children = childrenOf(devInst);
    if (children.empty()) return CR_NO_SUCH_DEVNODE;
    *child = children.front();
    return CR_SUCCESS;
}

CONFIGRET CM_Get_Sibling(PDEVINST sibling, DEVINST devInst, ULONG) {
    if (!sibling) return CR_INVALID_POINTER;
    *sibling = 0;
    auto node = nodeOf(devInst);
    if (!node) return CR_INVALID_DEVNODE;
    auto siblings = childrenOf(node->parent);
    // Stops one short of the end because the last child has no successor. With children 5, 7 and
    // 9, the sibling of 7 is 9, and asking for that of 9 falls through to CR_NO_SUCH_DEVNODE.
    // Writing the bound as i + 1 also avoids unsigned wrap-around on an empty list.
    for (std::size_t i = 0; i + 1 < siblings.size(); ++i) {
        if (siblings[i] == devInst) {
            *sibling = siblings[i + 1];
            return CR_SUCCESS;
        }
    }
    return CR_NO_SUCH_DEVNODE;
}

// The length is in characters without the terminator, so a caller adds one before allocating for
// CM_Get_Device_IDW.
CONFIGRET CM_Get_Device_ID_Size(ULONG* length, DEVINST devInst, ULONG) {
    if (!length) return CR_INVALID_POINTER;
    auto node = nodeOf(devInst);
    if (!node) return CR_INVALID_DEVNODE;
    *length = static_cast<ULONG>(node->instanceId.size());
    return CR_SUCCESS;
}

CONFIGRET CM_Get_Device_IDW(DEVINST devInst, LPWSTR buffer, ULONG length, ULONG) {
    if (!buffer) return CR_INVALID_POINTER;
    auto node = nodeOf(devInst);
    if (!node) return CR_INVALID_DEVNODE;
    // The terminator is optional here. For an id of 10 characters, a length of 9 fails, 10 copies
    // the id without a terminator, and 11 or more adds one.
    if (length < node->instanceId.size()) return CR_BUFFER_SMALL;
    std::wmemcpy(buffer, node->instanceId.c_str(), node->instanceId.size());
    if (length > node->instanceId.size()) buffer[node->instanceId.size()] = L'\0';
    return CR_SUCCESS;
}

CONFIGRET CM_Get_DevNode_Status(ULONG* status, ULONG* problem, DEVINST devInst, ULONG) {
    if (!status || !problem) return CR_INVALID_POINTER;
    auto node = nodeOf(devInst);
    if (!node) return CR_NO_SUCH_DEVNODE;
    *status = node->status;
    *problem = node->problem;
    return CR_SUCCESS;
}

CONFIGRET CM_Get_DevNode_Registry_PropertyW(DEVINST devInst, ULONG property, ULONG* valueType,
                                            LPVOID buffer, ULONG* length, ULONG) {
    if (!length) return CR_INVALID_POINTER;
    // CM_ property codes are one higher than the SPDRP_ codes that propertyValue takes, so 1 here
    // means SPDRP_DEVICEDESC, which is 0. Code 0 has no counterpart and would wrap around in the
    // subtraction below.
    if (property == 0) return CR_INVALID_PROPERTY;
    auto node = nodeOf(devInst);
    if (!node) return CR_NO_SUCH_DEVNODE;
    DWORD type = 0;
    std::vector<BYTE> bytes;
    if (!propertyValue(*node, property - 1, type, bytes)) return CR_NO_SUCH_VALUE;
    if (valueType) *valueType = type;
    // `length` carries the buffer size in and the value size out, so the capacity is saved before
    // it is overwritten. The needed size is thus reported even with CR_BUFFER_SMALL.
    const ULONG available = *length;
    *length = static_cast<ULONG>(bytes.size());
    if (!buffer || available < bytes.size()) return CR_BUFFER_SMALL;
    std::memcpy(buffer, bytes.data(), bytes.size());
    return CR_SUCCESS;
}

CONFIGRET CM_Request_Device_EjectW(DEVINST devInst, PNP_VETO_TYPE* vetoType, LPWSTR vetoName,
                                   ULONG nameLength, ULONG) {
    auto backend = desktop::deviceBackend();
    if (!backend || !backend->deviceNode(devInst)) return CR_NO_SUCH_DEVNODE;
    // The veto outputs are cleared before the request and not filled in later, so the caller
    // learns of a refusal from the return code alone.
    if (vetoType) *vetoType = 0;
    if (vetoName && nameLength > 0) vetoName[0] = L'\0';
    return backend->requestEject(devInst);
}

CONFIGRET CM_Open_DevNode_Key(DEVINST devInst, REGSAM access, ULONG, REGDISPOSITION, PHKEY key, ULONG) {
    if (!key) return CR_INVALID_POINTER;
    auto node = nodeOf(devInst);
    if (!node) return CR_NO_SUCH_DEVNODE;
    // The key mirrors what the backend reports now.
    const std::wstring path = L"SYSTEM\\CurrentControlSet\\Enum\\" + node->instanceId + L"\\Device Parameters";
    // The key is created before it is opened, so a device that has never had one can still be
    // opened. The result depends only on the open below.
    desktop::registryCreateKey(HKEY_LOCAL_MACHINE, path);
    // Without a symbolic name the key is still made, but the value is not written.
    if (!node->symbolicName.empty()) {
        desktop::registrySetString(HKEY_LOCAL_MACHINE, path, L"SymbolicName", node->symbolicName);
    }
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, key) == ERROR_SUCCESS
               ? CR_SUCCESS
               : CR_NO_SUCH_REGISTRY_KEY;
}

namespace platform::desktop {

// An unknown class gives an empty text, which SetupDiGetClassDescriptionW turns into
// ERROR_INVALID_CLASS. This table is separate from imageClasses, so a new class has to be added to
// both to get a text and an image index of its own.
std::wstring setupClassDescription(const GUID& classGuid) {
    struct Entry {
        const GUID* guid;
        const wchar_t* text;
    };
    static const Entry entries[] = {
        {&GUID_DEVCLASS_USB, L"Universal Serial Bus controllers"},
        {&GUID_DEVCLASS_DISKDRIVE, L"Disk drives"},
        {&GUID_DEVCLASS_VOLUME, L"Storage volumes"},
        {&GUID_DEVCLASS_HIDCLASS, L"Human Interface Devices"},
        {&GUID_DEVCLASS_RECOVERY, L"Recovery-mode devices"},
    };
    for (const auto& entry : entries) {
        if (*entry.guid == classGuid) return entry.text;
    }
    return {};
}

}  // namespace platform::desktop
