#pragma once
// The world's tree and its scheduler: private to sim/usb.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/UniqueHandle.h"
#include "sim/usb/NodeCache.h"
#include "sim/usb/PathIndex.h"
#include "sim/usb/PendingReads.h"
#include "sim/usb/UsbDeviceModel.h"
#include "sim/usb/UsbWorld.h"

namespace sim::usb {

// Runs delayed world actions (re-enumerations, driver loads) on a thread of its own, timed on the
// kernel's clock source.
class Scheduler {
public:
    Scheduler();
    ~Scheduler();
    void at(std::uint64_t dueMs, std::function<void()> action);
    void after(std::uint64_t delayMs, std::function<void()> action);
    bool settle(std::chrono::milliseconds timeout);
    // Blocks (on real time) until no action due by `dueMs` is waiting or running; false when the
    // time-out passed first.
    bool settleDue(std::uint64_t dueMs, std::chrono::milliseconds timeout);
    // Ends the thread; actions not yet run are dropped.
    void stop();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::multimap<std::uint64_t, std::function<void()>> m_actions;
    bool m_running = false;
    bool m_stop = false;
    platform::UniqueHandle<> m_wake;
    std::thread m_thread;
};

struct WorldState;
struct Port;

// What the port does around each of its data transfers, for tests: a hook called on the
// requesting thread with the transfer's number once the transfer is carried, before the request
// returns, with no lock of the world held (it may unplug and plug the port).
class TransferHook {
public:
    void set(std::function<void(std::uint64_t)> hook) {
        std::lock_guard lock(m_mutex);
        m_hook = std::move(hook);
    }
    void call(std::uint64_t transfer) {
        std::function<void(std::uint64_t)> hook;
        {
            std::lock_guard lock(m_mutex);
            hook = m_hook;
        }
        if (hook) hook(transfer);
    }

private:
    std::mutex m_mutex;
    std::function<void(std::uint64_t)> m_hook;
};

struct VolumeNode {
    DWORD devInst = 0;
    wchar_t letter = 0;
    std::wstring instanceId;
    std::wstring path;
    std::wstring volumeName;
    std::wstring driverKey;
};

// A device model on a port, with the nodes the world made for it. Open files share it, so a
// handle to a device that left stays valid (its requests fail with 1167).
struct PluggedDevice : UsbDeviceHost, std::enable_shared_from_this<PluggedDevice> {
    std::weak_ptr<WorldState> world;
    std::unique_ptr<UsbDeviceModel> model;
    UsbFaults* portFaults = nullptr;
    std::atomic<std::uint64_t>* portTransfers = nullptr;
    TransferHook* portHook = nullptr;
    std::atomic<std::uint64_t>* portOpens = nullptr;
    HubId hub = 0;
    int port = 0;
    // The port's operator unplugs when the device was plugged (see Port::pulls).
    std::uint64_t pulls = 0;

    // Requests run one at a time under this lock; `gone`, `leaving` and `next` are guarded by it.
    std::mutex requestMutex;
    bool gone = false;
    bool leaving = false;
    std::unique_ptr<UsbDeviceModel> next;
    // The reads its open files wait on; they end with 1167 when the device leaves.
    PendingReads pendingReads;

    // Fixed at plug time.
    UsbIdentity identity;
    UsbFunctions functions;
    std::wstring serial;
    DWORD usbInst = 0;
    std::wstring usbInstance, usbPath, driverKey, bulkPath, recoveryPath;
    DWORD hidInst = 0;
    std::wstring hidInstance, hidPath, hidDriverKey;
    DWORD diskInst = 0;
    std::wstring diskInstance, diskPath, diskDriverKey;
    int diskNumber = -1;
    std::vector<VolumeNode> volumes;
    // Guarded by the world's mutex: the class drivers have loaded.
    bool functionsReady = false;
    // Guarded by the world's mutex: the names the device's functions open under, in the world's
    // path index.
    std::vector<std::wstring> openNames;

    // UsbDeviceHost (called by the model inside a request).
    void reEnumerate(std::unique_ptr<UsbDeviceModel> nextModel) override;
    const UsbTimings& timings() const override;
    UsbFaults& faults() override { return *portFaults; }
    void keepImage(ChipImages::Kind kind, const ChipImage& image) override { portImages->keep(kind, image); }
    ChipImages* portImages = nullptr;

    UsbTimings timingsCopy;
};

struct Hub;

struct Port {
    Hub* hub = nullptr;
    int number = 0;
    UsbFaults faults;
    // The data transfers the port's devices have carried.
    std::atomic<std::uint64_t> transfers{0};
    // The handles opened on the port's devices.
    std::atomic<std::uint64_t> opens{0};
    TransferHook hook;
    // What the chip on the port was given; cleared when an operator (or a fault) unplugs it.
    ChipImages images;
    // The port's device as it powers up (the model a replug brings back); guarded by the world's
    // mutex. None: a replug leaves the port empty.
    std::function<std::unique_ptr<UsbDeviceModel>()> powerUp;
    // The delays the world has made the port's devices wait (driver loading, re-enumeration).
    std::uint64_t delaysMs = 0;
    // The operator unplugs so far. A device that left to re-enumerate comes back only if none came
    // since it was plugged: a cable pulled at any moment stays pulled.
    std::uint64_t pulls = 0;
    // Devices that left to re-enumerate and are on their way back: the port holds them.
    int returning = 0;
    std::shared_ptr<PluggedDevice> device;
    std::unique_ptr<Hub> childHub;
};

struct Hub {
    HubId id = 0;
    DWORD devInst = 0;
    DWORD parentInst = 0;
    bool root = false;
    std::wstring instanceId, path, driverKey;
    std::vector<std::unique_ptr<Port>> ports;
    UsbFaults faults;
};

struct Controller {
    DWORD devInst = 0;
    int number = 0;
    std::wstring instanceId, path, driverKey;
    std::unique_ptr<Hub> rootHub;
};

struct WorldState : std::enable_shared_from_this<WorldState> {
    std::mutex mutex;
    UsbTimings timings;
    std::vector<std::unique_ptr<Controller>> controllers;
    std::map<HubId, Hub*> hubs;
    DWORD nextInst = 1;
    HubId nextHubId = 1;
    std::map<std::wstring, int> driverKeyCounters;
    DWORD volumeManagerInst = 0;
    DWORD systemStorageInst = 0;
    DWORD systemDiskInst = 0;
    DWORD systemVolumeInst = 0;
    // The plugged devices' names, for every open.
    PathIndex paths;
    // The tree's nodes; every change of the tree invalidates them.
    NodeCache nodes;
    Scheduler scheduler;
    // Hubs taken off the bus, with their ports' settings (faults, power-ups, counts), until they
    // are plugged back where they were.
    struct ParkedHub {
        HubId parent = 0;
        int port = 0;
        std::unique_ptr<Hub> hub;
    };
    std::map<HubId, ParkedHub> parked;

    // With the mutex held.
    DWORD newInst() { return nextInst++; }
    std::wstring newDriverKey(const GUID& classGuid);
    Port* portLocked(HubId hub, int port);
    std::vector<PluggedDevice*> devicesLocked();
    int freeDiskNumberLocked();
    wchar_t freeLetterLocked();
    // The names of a device's functions as they become usable (the USB device at once, the others
    // when the class drivers have loaded), into the path index; all of them out when it leaves.
    void indexUsbDeviceLocked(const std::shared_ptr<PluggedDevice>& device);
    void indexFunctionsLocked(const std::shared_ptr<PluggedDevice>& device);

    // The disk and volumes of a storage device.
    void addStorageLocked(PluggedDevice& device, const StorageFunction& storage);
    // Builds the device of a model on an empty port, its USB node arrived; returns it with the
    // delay of its class drivers.
    std::shared_ptr<PluggedDevice> attachLocked(HubId hub, Port& port, std::unique_ptr<UsbDeviceModel> model,
                                                std::uint32_t& driverDelay);

    // Without the mutex: the broadcasts go out after the tree changed.
    void plug(HubId hub, int port, std::unique_ptr<UsbDeviceModel> model);
    // A device that left to re-enumerate returns as `model`, unless its port was unplugged since
    // it was plugged (`pulls`).
    void comeBack(HubId hub, int port, std::unique_ptr<UsbDeviceModel> model, std::uint64_t pulls);
    // The operator's unplug: the device leaves, and one on its way back stays away. False when the
    // port held neither.
    bool unplug(HubId hub, int port);
    // The device leaves and the port's power-up model comes back at once, as a cable pulled and
    // pushed back in.
    void replug(const std::shared_ptr<PluggedDevice>& device);
    // The port's power-up model, plugged into it when it is empty.
    void powerUp(HubId hub, int port);
    void leave(const std::shared_ptr<PluggedDevice>& device);
    void loadDrivers(const std::shared_ptr<PluggedDevice>& device);

private:
    // The arrival broadcast and, after their delay, the class drivers.
    void announce(const std::shared_ptr<PluggedDevice>& device, std::uint32_t driverDelay);
};

// The world's open files (UsbDeviceFiles.cpp).
std::shared_ptr<platform::kernel::OpenFile> openWorldPath(const std::shared_ptr<WorldState>& state,
                                                          const std::wstring& path);

// Lower-case and upper-case copies.
std::wstring lowerText(std::wstring text);
std::wstring upperText(std::wstring text);

}  // namespace sim::usb
