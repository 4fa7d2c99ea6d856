#pragma once
// What serves the tool's device calls: the setup and configuration-manager enumeration, device
// paths opened by CreateFileW ("\\?\..." and "\\.\..."), the logical drives and volume names, and
// ejection. The program and the tests install one backend (the simulated USB world by default); a
// backend on the host's own devices can stand behind the same interface. Device-change broadcasts
// go the other way: a backend calls broadcastDeviceInterfaceChange / broadcastVolumeChange
// (DeviceNotifications.h), holding no lock of its own, since the receivers call back into it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/Guid.h"
#include "platform/kernel/Devices.h"
#include "platform/kernel/WinTypes.h"

namespace platform::desktop {

// One node of the device tree, as the configuration manager keeps it.
struct DeviceNodeInfo {
    // The configuration manager's device instance: never 0, never reused for another node.
    DWORD devInst = 0;
    // 0 for a root node.
    DWORD parent = 0;
    std::wstring instanceId;
    std::wstring enumerator;
    // Setup class name and GUID.
    std::wstring className;
    GUID classGuid = GUID_NULL;
    std::wstring description;
    std::wstring friendlyName;
    std::wstring driverKey;
    DWORD capabilities = 0;
    // Status flags and problem number (CM_Get_DevNode_Status).
    DWORD status = 0x0180200A;
    DWORD problem = 0;
    // "SymbolicName" of the node's hardware key; empty when the key has none.
    std::wstring symbolicName;
};

// A device interface of a node.
struct DeviceInterfaceInfo {
    GUID interfaceClass = GUID_NULL;
    // "\\?\..." as broadcasts and the detail record give it.
    std::wstring path;
    DWORD devInst = 0;
};

class DeviceBackend {
public:
    virtual ~DeviceBackend() = default;

    // The present nodes, parents before their children.
    virtual std::vector<DeviceNodeInfo> deviceNodes() = 0;
    virtual std::vector<DeviceInterfaceInfo> deviceInterfaces() = 0;
    // Opens a device path; null with the last error set when nothing answers to it.
    virtual std::shared_ptr<kernel::OpenFile> openDevice(const std::wstring& path, DWORD access,
                                                        DWORD shareMode, DWORD flags) = 0;
    // Bit 0 is drive A.
    virtual DWORD logicalDrives() = 0;
    // The volume name ("\\?\Volume{...}\") of a mount point: "E:\" or a volume's device path
    // followed by "\".
    virtual std::optional<std::wstring> volumeNameForMountPoint(const std::wstring& mountPoint) = 0;
    // A configuration-manager result (0 when the node left).
    virtual DWORD requestEject(DWORD devInst) = 0;

    // One node by its device instance, and by its instance id (compared without regard to case).
    // The default ones search the whole list; a backend that can find a node directly should.
    virtual std::optional<DeviceNodeInfo> deviceNode(DWORD devInst);
    virtual std::optional<DeviceNodeInfo> deviceNodeById(const std::wstring& instanceId);
    // The interfaces of one interface class, in the order of the whole list. The default one
    // filters the whole list; a backend that can pick them out without copying the others should.
    virtual std::vector<DeviceInterfaceInfo> deviceInterfacesOf(const GUID& interfaceClass);
    // The nodes of one setup class, in the order of the whole list; the same holds as above.
    virtual std::vector<DeviceNodeInfo> deviceNodesOf(const GUID& setupClass);
};

// Installs the backend for the process (null removes it) and routes device paths of CreateFileW
// to it.
void setDeviceBackend(std::shared_ptr<DeviceBackend> backend);
std::shared_ptr<DeviceBackend> deviceBackend();

// Installs a backend for the life of the scope, putting back the one before.
class DeviceBackendScope {
public:
    explicit DeviceBackendScope(std::shared_ptr<DeviceBackend> backend);
    ~DeviceBackendScope();
    DeviceBackendScope(const DeviceBackendScope&) = delete;
    DeviceBackendScope& operator=(const DeviceBackendScope&) = delete;

private:
    std::shared_ptr<DeviceBackend> m_previous;
};

}  // namespace platform::desktop
