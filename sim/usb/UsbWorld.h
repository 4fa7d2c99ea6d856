#pragma once
// The simulated USB world: host controllers with their root hubs, external hubs on hub ports, and
// device models plugged into ports, seen by the tool through the desktop layer's device backend
// interface. The world builds the device tree in the system's shape (USB node, HID child, disk,
// volumes under the volume manager, bulk-pipe and recovery interfaces), with identities that
// depend only on where a device sits and what it is, so a saved port binding finds its hub again
// after a restart. It sends the arrival and removal broadcasts a real system sends, holding no
// lock of its own, and re-enumerates devices that ask for it after the delays of its timings.
// A fixed, non-USB system volume "C:" is always present.
//
// Requests to one device run one at a time; devices on different ports run in parallel (no lock
// of the world is held while a model works or data is copied).

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/DeviceBackend.h"
#include "sim/usb/UsbDeviceModel.h"
#include "sim/usb/UsbFaults.h"
#include "sim/usb/UsbTimings.h"

namespace sim::usb {

struct WorldState;

// A hub by the number the world gave it (1 up, in the order hubs were added).
using HubId = int;

// What a port holds now, as the world knows it: the device on it, whether one is on its way
// back, the data transfers it carried and what its chip was given.
struct PortReport {
    std::optional<UsbIdentity> device;
    bool returning = false;
    std::uint64_t transfers = 0;
    std::optional<ChipImage> firmware;
    std::optional<ChipImage> flash;
};

class UsbWorld : public platform::desktop::DeviceBackend {
public:
    explicit UsbWorld(UsbTimings timings = UsbTimings::real());
    ~UsbWorld() override;
    UsbWorld(const UsbWorld&) = delete;
    UsbWorld& operator=(const UsbWorld&) = delete;

    // A host controller with a root hub of `ports` ports; returns the root hub.
    HubId addController(int ports);
    // An external hub of `ports` ports plugged into a port (broadcast as a hub arrival).
    HubId addHub(HubId parent, int port, int ports);
    // Takes a hub and everything below it off the bus (broadcasts the removals), as a pulled cable
    // does. The hub keeps its number and its ports' faults and power-ups for plugHub. False for a
    // root hub or a hub not on the bus.
    bool removeHub(HubId hub);
    // Plugs a hub removeHub took off back where it was (broadcast as a hub arrival), with the hubs
    // that went with it; each of its ports that has a power-up model gets that device, as it
    // powers up. False when the hub is not off the bus or its port is taken.
    bool plugHub(HubId hub);
    // Plugs a model into an empty port now: the USB node arrives at once, its class drivers after
    // the driver-loading delay. A port whose device is on its way back is not empty.
    void plug(HubId hub, int port, std::unique_ptr<UsbDeviceModel> model);
    // Takes the port's device off the bus now, as a pulled cable does: a device that is leaving
    // or on its way back to re-enumerate stays away too. False when the port held none.
    bool unplug(HubId hub, int port);

    // The port's planned faults (they stay with the port across re-enumerations).
    UsbFaults& faults(HubId hub, int port);
    // What the port's device is as it powers up: the model the fault "replug-at-transfer" plugs
    // back. Without one, that fault leaves the port empty.
    void setPowerUp(HubId hub, int port, std::function<std::unique_ptr<UsbDeviceModel>()> make);
    // For tests: called on the requesting thread with the number of each data transfer the port
    // carries (counted as transferCount counts them), once the transfer is done and before its
    // request returns, with no lock of the world held: the hook may unplug and plug the port. An
    // empty function removes it.
    void onTransfer(HubId hub, int port, std::function<void(std::uint64_t)> hook);
    // The model on the port, or null. For tests: the model lives while it stays plugged.
    UsbDeviceModel* model(HubId hub, int port);
    template <class Model>
    Model* modelAs(HubId hub, int port) {
        return dynamic_cast<Model*>(model(hub, port));
    }
    // The device path ("\\?\usb#...#{a5dcbf10-...}") of the USB device on the port, or empty.
    std::wstring usbDevicePath(HubId hub, int port);
    // The interface path of a hub.
    std::wstring hubPath(HubId hub);
    // The drive letters of the port's volumes ("E", ...).
    std::wstring driveLetters(HubId hub, int port);
    // The sum of the delays the port's devices have waited so far (driver loading after each
    // arrival, re-enumeration before each return): what a run on that port cannot go below.
    std::uint64_t delaysMs(HubId hub, int port);
    // The data transfers (pass-through with data, pipe reads and writes, HID reports) the port's
    // devices have carried, over all their re-enumerations.
    std::uint64_t transferCount(HubId hub, int port);
    // The handles opened so far on the port's devices (any of their functions).
    std::uint64_t openCount(HubId hub, int port);
    // What the port holds now; nothing for a port the world does not have.
    std::optional<PortReport> portReport(HubId hub, int port);
    std::vector<HubId> hubs();
    int portCount(HubId hub);

    void setTimings(const UsbTimings& timings);
    UsbTimings timings() const;
    // Blocks (on real time) until no re-enumeration or driver load is pending; false when the
    // time-out passed first. With a manual clock, delays pass only as the clock moves.
    bool settle(std::chrono::milliseconds timeout);
    // The same for what is due within `horizon` from now: later returns and driver loads stay
    // pending.
    bool settleWithin(std::chrono::milliseconds horizon, std::chrono::milliseconds timeout);

    // DeviceBackend.
    std::vector<platform::desktop::DeviceNodeInfo> deviceNodes() override;
    std::optional<platform::desktop::DeviceNodeInfo> deviceNode(DWORD devInst) override;
    std::optional<platform::desktop::DeviceNodeInfo> deviceNodeById(const std::wstring& instanceId) override;
    std::vector<platform::desktop::DeviceNodeInfo> deviceNodesOf(const GUID& setupClass) override;
    std::vector<platform::desktop::DeviceInterfaceInfo> deviceInterfaces() override;
    std::vector<platform::desktop::DeviceInterfaceInfo> deviceInterfacesOf(const GUID& interfaceClass) override;
    std::shared_ptr<platform::kernel::OpenFile> openDevice(const std::wstring& path, DWORD access,
                                                          DWORD shareMode, DWORD flags) override;
    DWORD logicalDrives() override;
    std::optional<std::wstring> volumeNameForMountPoint(const std::wstring& mountPoint) override;
    DWORD requestEject(DWORD devInst) override;

private:
    std::shared_ptr<WorldState> m_state;
};

}  // namespace sim::usb
