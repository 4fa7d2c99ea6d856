/*
 * Keeps the process's device backend behind a shared mutex and passes opened device paths to it.
 * Callers get a shared pointer and use it after the lock is released, so a backend being replaced
 * lives until its last call is done. The base class answers its lookups by searching the full
 * lists the backend returns.
 */
#include "platform/desktop/DeviceBackend.h"

#include <mutex>
#include <shared_mutex>

#include "platform/kernel/DevicePaths.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/TextCase.h"

namespace platform::desktop {

namespace {

// Read at every device open and setup call, from every thread; set by scopes.
struct Installed {
    std::shared_mutex mutex;
    std::shared_ptr<DeviceBackend> backend;
};

Installed& installed() {
    static Installed instance;
    return instance;
}

std::shared_ptr<kernel::OpenFile> openThroughBackend(const std::wstring& name, DWORD access,
                                                     DWORD shareMode, DWORD, DWORD flags) {
    auto backend = deviceBackend();
    if (!backend) {
        // With no backend installed, the path fails as a missing file.
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return backend->openDevice(name, access, shareMode, flags);
}

}  // namespace

// Calls deviceNodes() afresh, so each lookup costs a full list and returns a copy.
std::optional<DeviceNodeInfo> DeviceBackend::deviceNode(DWORD devInst) {
    for (auto& node : deviceNodes()) {
        if (node.devInst == devInst) {
            return node;
        }
    }
    return std::nullopt;
}

std::optional<DeviceNodeInfo> DeviceBackend::deviceNodeById(const std::wstring& instanceId) {
    for (auto& node : deviceNodes()) {
        if (kernel::equalIgnoringCase(node.instanceId, instanceId)) {
            return node;
        }
    }
    return std::nullopt;
}

std::vector<DeviceInterfaceInfo> DeviceBackend::deviceInterfacesOf(const GUID& interfaceClass) {
    std::vector<DeviceInterfaceInfo> result;
    for (auto& itf : deviceInterfaces()) {
        // The list is this call's own temporary, so its entries can be moved out.
        if (itf.interfaceClass == interfaceClass) result.push_back(std::move(itf));
    }
    return result;
}

std::vector<DeviceNodeInfo> DeviceBackend::deviceNodesOf(const GUID& setupClass) {
    std::vector<DeviceNodeInfo> result;
    for (auto& node : deviceNodes()) {
        if (node.classGuid == setupClass) result.push_back(std::move(node));
    }
    return result;
}

void setDeviceBackend(std::shared_ptr<DeviceBackend> backend) {
    auto& state = installed();
    {
        std::lock_guard lock(state.mutex);
        state.backend = std::move(backend);
    }
    // The opener is the same whichever backend is set, and stays after a null one;
    // openThroughBackend looks the backend up at each open.
    kernel::setDevicePathOpener(&openThroughBackend);
}

std::shared_ptr<DeviceBackend> deviceBackend() {
    auto& state = installed();
    std::shared_lock lock(state.mutex);
    return state.backend;
}

// The current backend is read before the new one is installed; nested scopes must end in reverse
// order to restore it.
DeviceBackendScope::DeviceBackendScope(std::shared_ptr<DeviceBackend> backend)
    : m_previous(deviceBackend()) {
    setDeviceBackend(std::move(backend));
}

DeviceBackendScope::~DeviceBackendScope() { setDeviceBackend(std::move(m_previous)); }

}  // namespace platform::desktop
