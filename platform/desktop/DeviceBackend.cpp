#include "platform/desktop/DeviceBackend.h"

#include <cwctype>
#include <mutex>

#include "platform/kernel/DevicePaths.h"
#include "platform/kernel/LastError.h"

namespace platform::desktop {

namespace {

struct Installed {
    std::mutex mutex;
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
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return backend->openDevice(name, access, shareMode, flags);
}

}  // namespace

bool sameDeviceText(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::towupper(static_cast<wint_t>(a[i])) != std::towupper(static_cast<wint_t>(b[i]))) {
            return false;
        }
    }
    return true;
}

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
        if (sameDeviceText(node.instanceId, instanceId)) {
            return node;
        }
    }
    return std::nullopt;
}

void setDeviceBackend(std::shared_ptr<DeviceBackend> backend) {
    auto& state = installed();
    {
        std::lock_guard lock(state.mutex);
        state.backend = std::move(backend);
    }
    kernel::setDevicePathOpener(&openThroughBackend);
}

std::shared_ptr<DeviceBackend> deviceBackend() {
    auto& state = installed();
    std::lock_guard lock(state.mutex);
    return state.backend;
}

DeviceBackendScope::DeviceBackendScope(std::shared_ptr<DeviceBackend> backend)
    : m_previous(deviceBackend()) {
    setDeviceBackend(std::move(backend));
}

DeviceBackendScope::~DeviceBackendScope() { setDeviceBackend(std::move(m_previous)); }

}  // namespace platform::desktop
