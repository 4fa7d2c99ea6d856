#pragma once
// The USB tree as the host sees it: host controllers, which know their root hub's name; hubs,
// which own one port object per downstream port; ports, which ask their hub what is connected and
// link to the device object found there. And the two device classes that hold controllers and
// hubs.
//
// Hubs and ports are shared as devices are: a hub that leaves the bus and comes back is a new
// object, and the old one goes once nobody holds it. A port handed out holds its hub, so the
// panels and operations that keep a port (on their own threads) never see either freed under
// them; a port of a hub that left simply shows nothing connected.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tool/devices/DeviceClass.h"
#include "tool/devices/HubNumbers.h"

// The device manager's directory of devices, which ports search by driver key and by type.
class DeviceDirectory {
public:
    virtual ~DeviceDirectory() = default;
    // The devices of the classes 0, 2, 3, 4, 5 and 8, in type order.
    virtual DeviceList AllDevices() = 0;
    virtual DeviceClass* ClassOfType(int type) = 0;

    static DeviceDirectory* Current();
    static void SetCurrent(DeviceDirectory* directory);
};

namespace usb {

class Hub;

class Port : public property::Property {
public:
    // A USB device the port shows that no device class holds: what its node calls it, and whether
    // its driver has started (one still loading has not).
    struct UnclaimedDevice {
        std::wstring description;
        bool driverStarted = false;
    };

    Port(Hub* hub, int number);

    void Clear();
    // 0 or a system error code.
    DWORD Refresh();
    static std::shared_ptr<Device> FindDeviceByDriverKey(const std::wstring& driverKey);

    std::wstring GetUsbDeviceId() const;
    std::wstring GetDeviceDriver() const;
    std::wstring GetDeviceDescription() const;
    std::wstring GetDriveLetters() const;
    int GetDeviceType() const;
    // Nothing when the port shows no device, a hub, or a device a class holds.
    std::optional<UnclaimedDevice> GetUnclaimedDevice() const;
    std::wstring GetHubPath() const;
    // The device the port shows, held for as long as the caller keeps it (null for none).
    std::shared_ptr<Device> GetDevice() const;
    // Lets go of a device object that is about to be destroyed, if this port still shows it.
    void Forget(const Device* device);
    // Whether the last refresh found the USB device of this driver key connected here.
    bool Shows(const std::wstring& usbDriverKey) const;
    int GetIndex() const { return m_index.Get(); }
    int GetConnectionStatus() const { return m_connectionStatus.Get(); }
    bool IsHub() const { return m_isHub.Get() != 0; }
    // The port's display text.
    std::wstring GetText() const { return GetName(); }
    const std::vector<BYTE>& GetConnectionInfo() const { return m_connection; }

private:
    void InitValues();
    // The device while the port shows one connected (null otherwise), taken under the lock and
    // used outside it: a device's properties may refresh classes whose discards come back to
    // this port.
    std::shared_ptr<Device> ConnectedDevice() const;

    // The hub owns the port; whoever holds the port holds the hub too.
    Hub* const m_hub;
    property::Int32Property m_index;
    property::Int32Property m_connectionStatus;
    property::Int32Property m_isHub;
    // One refresh at a time: the device manager's thread and an operation's thread may refresh
    // the same port, and a result computed earlier must not be published over a later one.
    // Clear does not take it (it runs under device-class locks that a refresh takes).
    std::mutex m_refreshMutex;
    // The port's reference to the device, which its class replaces on the device manager's
    // thread while panels and operations read the port: read and written under this lock.
    mutable std::mutex m_deviceMutex;
    std::shared_ptr<Device> m_device;
    // The driver key of the USB device connected when the port was last refreshed.
    std::wstring m_driverKey;
    std::vector<BYTE> m_connection;
};

class Hub : public Device {
public:
    Hub(DeviceClass* owner, DEVINST devInst, const std::wstring& path);
    ~Hub() override;

    HANDLE Open();
    int CreatePorts();
    int GetPortCount() const { return m_nodeInformation[6]; }
    // 1-based; std::out_of_range outside 1 to the port count. The port holds this hub.
    std::shared_ptr<Port> GetPort(int number);
    // The same for a number that comes from outside (saved settings): null outside the count.
    std::shared_ptr<Port> FindPort(int number);
    // 0: every port. The result of the last refresh.
    DWORD RefreshPort(int number);
    void ClearPort(int number);
    // Clears the ports that show the USB device of this driver key.
    void ClearPortsShowing(const std::wstring& usbDriverKey);
    void ForgetDevice(const Device* device);
    void SetIndex(int number);
    int GetIndex() const { return m_index.Get(); }
    std::vector<std::shared_ptr<Port>> Ports();

private:
    // The port, sharing the ownership of this hub (none for a hub no one shares, as while it is
    // being built).
    std::shared_ptr<Port> Share(Port& port);

    property::Property m_portList;
    property::Int32Property m_index;
    std::vector<std::unique_ptr<Port>> m_ports;
    std::vector<BYTE> m_nodeInformation;
};

class Controller : public Device {
public:
    // Throws DeviceError when the controller cannot be opened or names no root hub.
    Controller(DeviceClass* owner, DEVINST devInst, const std::wstring& path);
    std::shared_ptr<Hub> GetRootHub();

    property::StringProperty rootHubFilename;
};

class HubMgr : public DeviceClass {
public:
    HubMgr();
    ~HubMgr() override;
    // The hub class of the running device manager, or null.
    static HubMgr* Instance();

    Device* CreateDevice(const SP_DEVINFO_DATA& data, const std::wstring& path) override;
    std::wstring GetClassName() const override { return L"HubMgr"; }
    std::shared_ptr<Hub> FindHubByPath(const std::wstring& path);
    std::shared_ptr<Hub> FindHubByDriver(const std::wstring& driverKey);
    void RefreshAllPorts();
    // Every port that still shows this device lets go of it; afterwards no port reader uses it.
    void ForgetDevice(const Device* device);

private:
    HubNumbers m_numbers;
};

class ControllerMgr : public DeviceClass {
public:
    ControllerMgr();
    Device* CreateDevice(const SP_DEVINFO_DATA& data, const std::wstring& path) override;
    std::wstring GetClassName() const override { return L"ControllerMgr"; }
};

}  // namespace usb
