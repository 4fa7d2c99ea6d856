/*
 * A single process-wide table maps library names to entry points, and entry-point names to
 * function pointers. It is filled with the built-in functions on first use and can be extended
 * afterwards. A caller first gets a library handle by name, then looks up functions with that
 * handle, and casts each result back to its real type. Lookups, additions and the hiding of names
 * take the same mutex, so they may come from different threads. Hiding affects later lookups only;
 * a pointer already handed out keeps working.
 */
#include "platform/desktop/SystemLibraries.h"

#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/desktop/Hid.h"
#include "platform/desktop/SetupApi.h"
#include "platform/desktop/SetupApiNarrow.h"
#include "platform/desktop/Volumes.h"
#include "platform/kernel/LastError.h"

namespace platform::desktop {

namespace {

// The address of a Library is the module handle callers hold, so an object must stay in place once
// it has been handed out.
struct Library {
    std::wstring name;
    std::map<std::string, FARPROC> entries;
};

// Holding the libraries through unique_ptr keeps their addresses fixed while the map grows. The
// mutex guards both containers.
struct Table {
    std::mutex mutex;
    std::map<std::wstring, std::unique_ptr<Library>> libraries;  // by upper-cased name
    // A multiset, so that two live scopes hiding the same name count separately and the name stays
    // hidden until both have ended.
    std::multiset<std::string> hidden;
};

// Works on its own copy, one character at a time; both storing and finding a library go through
// it, which is what makes "setupapi.DLL" and "SETUPAPI.dll" the same key.
std::wstring upper(std::wstring text) {
    for (auto& c : text) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return text;
}

// Finds or creates the library. The caller holds the mutex, except while the table is being built
// and no other thread can reach it. The stored name keeps the spelling of the first addition.
Library& libraryLocked(Table& table, const std::wstring& name) {
    auto& slot = table.libraries[upper(name)];
    if (!slot) {
        slot = std::make_unique<Library>();
        slot->name = name;
    }
    return *slot;
}

// Needs the mutex like libraryLocked. Adding a name that the library already has replaces its
// function.
void addLocked(Table& table, const std::wstring& library, const char* name, FARPROC function) {
    libraryLocked(table, library).entries[name] = function;
}

Table& table() {
    // Initialisation of a local static runs once even when threads race for it. The table is never
    // deleted, so handles remain valid and scopes can still unhide names while other statics are
    // being destroyed at exit.
    static Table* const instance = [] {
        auto* t = new Table;
        const std::wstring setup = L"SETUPAPI.dll";
        addLocked(*t, setup, "SetupDiCreateDeviceInfoList", entryPoint(&SetupDiCreateDeviceInfoList));
        addLocked(*t, setup, "SetupDiGetClassImageIndex", entryPoint(&SetupDiGetClassImageIndex));
        addLocked(*t, setup, "SetupDiGetClassImageList", entryPoint(&SetupDiGetClassImageList));
        addLocked(*t, setup, "SetupDiDestroyClassImageList", entryPoint(&SetupDiDestroyClassImageList));
        addLocked(*t, setup, "SetupDiEnumDeviceInterfaces", entryPoint(&SetupDiEnumDeviceInterfaces));
        addLocked(*t, setup, "SetupDiEnumDeviceInfo", entryPoint(&SetupDiEnumDeviceInfo));
        addLocked(*t, setup, "SetupDiDestroyDeviceInfoList", entryPoint(&SetupDiDestroyDeviceInfoList));
        addLocked(*t, setup, "SetupDiGetClassDescriptionW", entryPoint(&SetupDiGetClassDescriptionW));
        addLocked(*t, setup, "SetupDiOpenDeviceInfoW", entryPoint(&SetupDiOpenDeviceInfoW));
        addLocked(*t, setup, "SetupDiGetDeviceInterfaceDetailW", entryPoint(&SetupDiGetDeviceInterfaceDetailW));
        addLocked(*t, setup, "SetupDiGetClassDevsW", entryPoint(&SetupDiGetClassDevsW));
        addLocked(*t, setup, "SetupDiGetDeviceRegistryPropertyW", entryPoint(&SetupDiGetDeviceRegistryPropertyW));
        addLocked(*t, setup, "SetupDiGetDeviceInstanceIdW", entryPoint(&SetupDiGetDeviceInstanceIdW));
        addLocked(*t, setup, "CM_Get_DevNode_Registry_PropertyW", entryPoint(&CM_Get_DevNode_Registry_PropertyW));
        addLocked(*t, setup, "CM_Get_Child", entryPoint(&CM_Get_Child));
        addLocked(*t, setup, "CM_Get_Sibling", entryPoint(&CM_Get_Sibling));
        addLocked(*t, setup, "CM_Get_Parent", entryPoint(&CM_Get_Parent));
        addLocked(*t, setup, "CM_Get_Device_IDW", entryPoint(&CM_Get_Device_IDW));
        addLocked(*t, setup, "CM_Get_Device_ID_Size", entryPoint(&CM_Get_Device_ID_Size));
        addLocked(*t, setup, "CM_Get_DevNode_Status", entryPoint(&CM_Get_DevNode_Status));
        addLocked(*t, setup, "CM_Request_Device_EjectW", entryPoint(&CM_Request_Device_EjectW));
        addLocked(*t, setup, "CM_Open_DevNode_Key", entryPoint(&CM_Open_DevNode_Key));
        // The narrow forms, served on every system as the system's own libraries do.
        addLocked(*t, setup, "SetupDiGetClassDescriptionA", entryPoint(&SetupDiGetClassDescriptionA));
        addLocked(*t, setup, "SetupDiOpenDeviceInfoA", entryPoint(&SetupDiOpenDeviceInfoA));
        addLocked(*t, setup, "SetupDiGetDeviceInterfaceDetailA", entryPoint(&SetupDiGetDeviceInterfaceDetailA));
        addLocked(*t, setup, "SetupDiGetClassDevsA", entryPoint(&SetupDiGetClassDevsA));
        addLocked(*t, setup, "SetupDiGetDeviceRegistryPropertyA", entryPoint(&SetupDiGetDeviceRegistryPropertyA));
        addLocked(*t, setup, "SetupDiGetDeviceInstanceIdA", entryPoint(&SetupDiGetDeviceInstanceIdA));
        addLocked(*t, setup, "CM_Get_DevNode_Registry_PropertyA", entryPoint(&CM_Get_DevNode_Registry_PropertyA));
        addLocked(*t, setup, "CM_Get_Device_IDA", entryPoint(&CM_Get_Device_IDA));
        addLocked(*t, setup, "CM_Request_Device_EjectA", entryPoint(&CM_Request_Device_EjectA));
        // The configuration manager's own library, which systems outside the NT family load.
        const std::wstring manager = L"CFGMGR32.dll";
        // The same functions as under SETUPAPI.dll, but entries belong to one library: a name
        // listed only there, such as CM_Get_Device_IDW, is not found through this handle.
        addLocked(*t, manager, "CM_Get_DevNode_Registry_PropertyA", entryPoint(&CM_Get_DevNode_Registry_PropertyA));
        addLocked(*t, manager, "CM_Get_Child", entryPoint(&CM_Get_Child));
        addLocked(*t, manager, "CM_Get_Sibling", entryPoint(&CM_Get_Sibling));
        addLocked(*t, manager, "CM_Get_Parent", entryPoint(&CM_Get_Parent));
        addLocked(*t, manager, "CM_Get_Device_IDA", entryPoint(&CM_Get_Device_IDA));
        addLocked(*t, manager, "CM_Get_Device_ID_Size", entryPoint(&CM_Get_Device_ID_Size));
        addLocked(*t, manager, "CM_Get_DevNode_Status", entryPoint(&CM_Get_DevNode_Status));
        addLocked(*t, manager, "CM_Request_Device_EjectA", entryPoint(&CM_Request_Device_EjectA));
        addLocked(*t, manager, "CM_Open_DevNode_Key", entryPoint(&CM_Open_DevNode_Key));
        const std::wstring kernel = L"KERNEL32.dll";
        addLocked(*t, kernel, "GetVolumeNameForVolumeMountPointW", entryPoint(&GetVolumeNameForVolumeMountPointW));
        addLocked(*t, kernel, "GetLogicalDrives", entryPoint(&GetLogicalDrives));
        addLocked(*t, kernel, "GetVolumeNameForVolumeMountPointA", entryPoint(&GetVolumeNameForVolumeMountPointA));
        const std::wstring hid = L"hid.dll";
        addLocked(*t, hid, "HidD_GetPreparsedData", entryPoint(&HidD_GetPreparsedData));
        addLocked(*t, hid, "HidD_FreePreparsedData", entryPoint(&HidD_FreePreparsedData));
        addLocked(*t, hid, "HidP_GetCaps", entryPoint(&HidP_GetCaps));
        return t;
    }();
    return *instance;
}

}  // namespace

HMODULE loadSystemLibrary(LPCWSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto& t = table();
    std::lock_guard lock(t.mutex);
    // Uses find and not libraryLocked, which would create an empty library for an unknown name and
    // make the load succeed.
    auto it = t.libraries.find(upper(name));
    if (it == t.libraries.end()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return static_cast<HMODULE>(it->second.get());
}

FARPROC systemProcAddress(HMODULE library, LPCSTR name) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    // Entry-point names are compared with case, unlike library names. A hidden name ends in the
    // same error as a missing one.
    if (library && name && !t.hidden.count(name)) {
        for (auto& [key, entry] : t.libraries) {
            // The handle is only compared with the known addresses and never dereferenced, so a
            // foreign or stale value simply matches nothing and gives ERROR_PROC_NOT_FOUND.
            if (entry.get() != library) continue;
            auto it = entry->entries.find(name);
            if (it != entry->entries.end()) return it->second;
        }
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

// The built-in entries are in place before the new one is added, because table() builds them
// first; a built-in of the same name is therefore replaced. A library name not seen before creates
// that library, which loadSystemLibrary then finds. Library and name must not be null, as both
// become strings.
void addSystemEntryPoint(LPCWSTR library, LPCSTR name, FARPROC function) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    addLocked(t, library, name, function);
}

HiddenEntryPointScope::HiddenEntryPointScope(std::string name) : m_name(std::move(name)) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    t.hidden.insert(m_name);
}

HiddenEntryPointScope::~HiddenEntryPointScope() {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    // Erases through the iterator, which removes one occurrence. Erasing by value would drop them
    // all and end the hiding of another live scope with the same name.
    t.hidden.erase(t.hidden.find(m_name));
}

}  // namespace platform::desktop
