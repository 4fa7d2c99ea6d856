/*
 * Simulates a USB tree of controllers, hubs, ports and devices and answers the desktop's questions
 * about its nodes, interfaces, drive letters and paths. WorldState keeps the tree under one mutex;
 * changes are made under it and the broadcasts go out after it is let go. A device arrives through
 * attachLocked(), announce() and, after a delay, loadDrivers(); it departs through leave(), which
 * may schedule comeBack() with its successor. The Scheduler's one thread runs those delayed steps.
 * Whatever changes the tree must also invalidate the node cache, which is rebuilt at the next
 * listing.
 */
#include "sim/usb/UsbWorld.h"

#include <algorithm>
#include <cwctype>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "platform/desktop/DeviceGuids.h"
#include "platform/desktop/DeviceNotifications.h"
#include "platform/desktop/SetupApi.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/TextCase.h"
#include "sim/usb/WorldState.h"

namespace sim::usb {

using platform::desktop::DeviceInterfaceInfo;
using platform::desktop::DeviceNodeInfo;
using platform::desktop::guidText;
using platform::kernel::formatW;

std::wstring lowerText(std::wstring text) {
    for (auto& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

std::wstring upperText(std::wstring text) {
    for (auto& c : text) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return text;
}

namespace {

// Due times and the scheduler's comparisons must come from this same clock, or an action would run
// at the wrong moment.
std::uint64_t nowMs() { return platform::kernel::clockSource().nowMs(); }

// "\\?\" and the instance id in lower case with '\' as '#', then the interface class.
std::wstring interfacePath(const std::wstring& instanceId, const GUID& interfaceClass) {
    std::wstring body = lowerText(instanceId);
    std::replace(body.begin(), body.end(), L'\\', L'#');
    return L"\\\\?\\" + body + L"#" + lowerText(guidText(interfaceClass));
}

// Makes a name fit for a hardware id, which holds no spaces: "Mass Storage" becomes
// "MASS_STORAGE".
std::wstring underscored(std::wstring text) {
    std::replace(text.begin(), text.end(), L' ', L'_');
    return upperText(text);
}

}  // namespace

// ---- Scheduler ------------------------------------------------------------------------------

Scheduler::Scheduler() : m_wake(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    // Started in the constructor's body, when the members that run() uses have all been built.
    m_thread = std::thread([this] { run(); });
}

Scheduler::~Scheduler() { stop(); }

// Ends the thread and drops the actions still queued; a second call returns at once. An action
// must not call it, since the join would then be the thread waiting for itself.
void Scheduler::stop() {
    {
        std::lock_guard lock(m_mutex);
        if (m_stop) return;
        m_stop = true;
    }
    SetEvent(m_wake.get());
    if (m_thread.joinable()) m_thread.join();
    std::lock_guard lock(m_mutex);
    m_actions.clear();
    // Waiters in settleDue() see m_stop and return, although the dropped actions never ran.
    m_idle.notify_all();
}

void Scheduler::at(std::uint64_t dueMs, std::function<void()> action) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stop) return;
        m_actions.emplace(dueMs, std::move(action));
    }
    // The thread may be asleep until a later action is due; the signal makes it look at the head
    // of the queue again.
    SetEvent(m_wake.get());
}

void Scheduler::after(std::uint64_t delayMs, std::function<void()> action) { at(nowMs() + delayMs, std::move(action)); }

bool Scheduler::settle(std::chrono::milliseconds timeout) {
    // No due time lies above the largest value, so short of a stop or the timeout this waits for
    // an empty queue and no action running.
    return settleDue(std::numeric_limits<std::uint64_t>::max(), timeout);
}

bool Scheduler::settleDue(std::uint64_t dueMs, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // With actions due at 1300 and 6000, a dueMs of 2000 waits until the first has finished and
    // leaves the second queued. An action that queues another does so while m_running is still
    // true, so a chain of actions that fall due in time is waited for as a whole.
    return m_idle.wait_for(lock, timeout, [this, dueMs] {
        return m_stop || (!m_running && (m_actions.empty() || m_actions.begin()->first > dueMs));
    });
}

void Scheduler::run() {
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        if (!m_actions.empty() && m_actions.begin()->first <= nowMs()) {
            // Taken off the queue before the lock is let go, because other threads may add actions
            // and change the head meanwhile. m_running then stands for the action, so that
            // settleDue() does not take the emptied queue for a finished one.
            auto action = std::move(m_actions.begin()->second);
            m_actions.erase(m_actions.begin());
            m_running = true;
            // Actions run without the lock: they call at() and after() themselves, which take it.
            lock.unlock();
            action();
            lock.lock();
            m_running = false;
            // Waiters for the actions due by some time are told after each one.
            m_idle.notify_all();
            continue;
        }
        DWORD wait = INFINITE;
        if (!m_actions.empty()) {
            wait = static_cast<DWORD>(std::min<std::uint64_t>(m_actions.begin()->first - nowMs(), INFINITE - 1));
        }
        lock.unlock();
        // The event resets itself when a wait ends and stays set until then, so a signal given
        // between the unlock above and this wait is not lost.
        WaitForSingleObject(m_wake.get(), wait);
        lock.lock();
    }
}

// ---- PluggedDevice --------------------------------------------------------------------------

void PluggedDevice::reEnumerate(std::unique_ptr<UsbDeviceModel> nextModel) {
    // Called by the model inside a request, with the request lock held: the device leaves once
    // the request has returned.
    if (leaving) return;
    // Set before anything else: a later call returns above and its model is dropped, so `next`
    // stays the one given first.
    leaving = true;
    next = std::move(nextModel);
    if (auto state = world.lock()) {
        auto self = shared_from_this();
        std::weak_ptr<WorldState> weakState = state;
        // leave() takes the request lock that the current request holds, so it is queued even with
        // no delay and waits on the scheduler's thread for the request to return. The action keeps
        // the device alive but not the world.
        state->scheduler.after(0, [weakState, self] {
            if (auto s = weakState.lock()) s->leave(self);
        });
    }
}

// The copy taken when the device was attached: a model reads it without the world's mutex, and a
// later setTimings() does not change it under the model.
const UsbTimings& PluggedDevice::timings() const { return timingsCopy; }

// ---- WorldState -----------------------------------------------------------------------------

std::wstring WorldState::newDriverKey(const GUID& classGuid) {
    const std::wstring guid = guidText(classGuid);
    // Each class counts for itself, so the first key of a class ends in \0000 and the next in
    // \0001. A device that comes back is attached anew and gets a new key.
    return formatW(L"%ls\\%04d", guid.c_str(), driverKeyCounters[guid]++);
}

Port* WorldState::portLocked(HubId hub, int port) {
    auto it = hubs.find(hub);
    // Gives null for a port number of 0 or beyond the hub's last, and for a hub that is unknown or
    // parked, since a parked hub is not in `hubs`.
    if (it == hubs.end() || port < 1 || port > static_cast<int>(it->second->ports.size())) {
        return nullptr;
    }
    // Port numbers count from 1 and the vector from 0: port 3 is ports[2].
    return it->second->ports[port - 1].get();
}

// Hubs at every depth are in `hubs`, so a flat walk finds the devices below nested hubs too. The
// raw pointers are good only while the caller holds the mutex.
std::vector<PluggedDevice*> WorldState::devicesLocked() {
    std::vector<PluggedDevice*> result;
    for (auto& [id, hub] : hubs) {
        for (auto& port : hub->ports) {
            if (port->device) result.push_back(port->device.get());
        }
    }
    return result;
}

// Gives the lowest number from 1 up that no device on a port has: with 1 and 3 taken it gives 2.
// The number 0 is never given out.
int WorldState::freeDiskNumberLocked() {
    for (int n = 1;; ++n) {
        bool used = false;
        for (auto* device : devicesLocked()) used = used || device->diskNumber == n;
        if (!used) return n;
    }
}

// Gives the first free letter from E to Z, or 0 when all 22 are taken; a volume with letter 0
// stays without a drive letter but keeps its path.
wchar_t WorldState::freeLetterLocked() {
    for (wchar_t letter = L'E'; letter <= L'Z'; ++letter) {
        bool used = false;
        for (auto* device : devicesLocked()) {
            for (auto& volume : device->volumes) used = used || volume.letter == letter;
        }
        if (!used) return letter;
    }
    return 0;
}

// A device path is indexed by what follows its "\\?\" prefix.
void WorldState::indexUsbDeviceLocked(const std::shared_ptr<PluggedDevice>& device) {
    // Entered on its own at attach, so that the USB path can be found while the class drivers are
    // still loading; the other names follow in indexFunctionsLocked().
    paths.add(device->openNames, std::wstring_view(device->usbPath).substr(4), {device, Function::usbDevice});
}

void WorldState::indexFunctionsLocked(const std::shared_ptr<PluggedDevice>& device) {
    // Each name is also noted in the device's openNames, from which leave() takes them all out
    // again in one call. A name added past this helper would stay behind.
    auto add = [&](std::wstring_view name, Function function, int volume = -1) {
        paths.add(device->openNames, name, {device, function, volume});
    };
    if (!device->bulkPath.empty()) {
        // The bulk interface and its two pipes below it.
        const std::wstring bulk = device->bulkPath.substr(4);
        add(bulk, Function::bulk);
        add(bulk + L"\\pipe00", Function::pipeOut);
        add(bulk + L"\\pipe01", Function::pipeIn);
    }
    if (!device->hidPath.empty()) add(std::wstring_view(device->hidPath).substr(4), Function::hid);
    if (!device->recoveryPath.empty()) add(std::wstring_view(device->recoveryPath).substr(4), Function::recovery);
    if (device->diskInst) {
        add(std::wstring_view(device->diskPath).substr(4), Function::disk);
        // The disk goes by two names, its interface path and, for disk number 2, "PhysicalDrive2".
        add(formatW(L"PhysicalDrive%d", device->diskNumber), Function::disk);
    }
    for (std::size_t v = 0; v < device->volumes.size(); ++v) {
        const auto& volume = device->volumes[v];
        // The volume's index goes along with the name, to tell the volumes of one device apart
        // once a path has been found.
        add(std::wstring_view(volume.path).substr(4), Function::volume, static_cast<int>(v));
        if (volume.letter) add(std::wstring{volume.letter, L':'}, Function::volume, static_cast<int>(v));
    }
}

// Builds the disk and volume nodes from the serial, hub and port, which must be set before the
// call. Letters are not given here but in loadDrivers(), so a device whose drivers have not loaded
// takes none.
void WorldState::addStorageLocked(PluggedDevice& device, const StorageFunction& storage) {
    device.diskInst = newInst();
    // The default names with bcdDevice 0x0100 on hub 1, port 2 give
    // USBSTOR\DISK&VEN_SIM&PROD_STORAGE&REV_0100\SIM0102&0.
    device.diskInstance =
        formatW(L"USBSTOR\\DISK&VEN_%ls&PROD_%ls&REV_%04X\\%ls&0", underscored(storage.vendor).c_str(),
                underscored(storage.product).c_str(), device.identity.bcdDevice, device.serial.c_str());
    device.diskPath = interfacePath(device.diskInstance, GUID_DEVINTERFACE_DISK);
    device.diskDriverKey = newDriverKey(GUID_DEVCLASS_DISKDRIVE);
    device.diskNumber = freeDiskNumberLocked();
    for (int v = 0; v < storage.volumeCount; ++v) {
        VolumeNode volume;
        volume.devInst = newInst();
        volume.instanceId = formatW(L"STORAGE\\REMOVABLEMEDIA\\7&%ls&0&RM%d", device.serial.c_str(), v);
        volume.path = interfacePath(volume.instanceId, GUID_DEVINTERFACE_VOLUME);
        // Made from the place alone, so a volume keeps its name when its device comes back to the
        // same port. Hub 1, port 2, volume 0 gives
        // \\?\Volume{53494D00-0001-0002-0000-000000000000}\.
        volume.volumeName =
            formatW(L"\\\\?\\Volume{53494D00-%04X-%04X-0000-%012X}\\", device.hub, device.port, v);
        volume.driverKey = newDriverKey(GUID_DEVCLASS_VOLUME);
        device.volumes.push_back(volume);
    }
}

// Turns a model into a device on the port. The caller holds the mutex and has checked that the
// port is empty; after letting the mutex go it must call announce() with the delay handed back in
// driverDelay, or the drivers never load.
std::shared_ptr<PluggedDevice> WorldState::attachLocked(HubId hubId, Port& port,
                                                       std::unique_ptr<UsbDeviceModel> model,
                                                       std::uint32_t& driverDelay) {
    const int portNumber = port.number;
    auto device = std::make_shared<PluggedDevice>();
    device->world = weak_from_this();
    // These point into the port and not into the device, so planned faults, transfer and open
    // counts, the hook and the kept images carry on when the next device takes this one's place.
    device->portFaults = &port.faults;
    device->portTransfers = &port.transfers;
    device->portHook = &port.hook;
    device->portOpens = &port.opens;
    device->portImages = &port.images;
    device->hub = hubId;
    device->port = portNumber;
    // The port's pull count as it stands now. leave() compares it later: a higher count on the
    // port means that the cable was pulled since.
    device->pulls = port.pulls;
    device->timingsCopy = timings;
    // Asked once, before the model is moved away two lines below. The nodes and paths are built
    // from these copies, so a model that changes its answer later does not change them.
    device->identity = model->identity();
    device->functions = model->functions();
    device->model = std::move(model);
    device->model->setHost(device.get());

    const auto& id = device->identity;
    // Hub 1, port 2 gives SIM0102. The serial follows the port and not the device, so a model with
    // the same ids gets the same instance id and paths each time it is plugged there.
    device->serial = formatW(L"SIM%02d%02d", hubId, portNumber);
    device->usbInst = newInst();
    device->usbInstance = formatW(L"USB\\VID_%04X&PID_%04X\\%ls", id.vendorId, id.productId, device->serial.c_str());
    device->usbPath = interfacePath(device->usbInstance, GUID_DEVINTERFACE_USB_DEVICE);
    device->driverKey = newDriverKey(device->functions.recovery ? GUID_DEVCLASS_RECOVERY : GUID_DEVCLASS_USB);
    if (device->functions.bulkPipes) {
        device->bulkPath = interfacePath(device->usbInstance, GUID_DEVINTERFACE_BULK_PIPES);
    }
    if (device->functions.recovery) {
        // The recovery path is formed with the driver's setup class instead of an interface class;
        // hubNodes() gives it out as the node's symbolic name.
        device->recoveryPath = interfacePath(device->usbInstance, GUID_DEVCLASS_RECOVERY);
    }
    if (const auto& hid = device->functions.hid) {
        device->hidInst = newInst();
        device->hidInstance = formatW(L"HID\\VID_%04X&PID_%04X\\7&%ls&0&0000", hid->vendorId, hid->productId,
                                      device->serial.c_str());
        device->hidPath = interfacePath(device->hidInstance, GUID_DEVINTERFACE_HID);
        device->hidDriverKey = newDriverKey(GUID_DEVCLASS_HIDCLASS);
    }
    if (const auto& storage = device->functions.storage) addStorageLocked(*device, *storage);
    port.device = device;
    nodes.invalidate();
    indexUsbDeviceLocked(device);
    driverDelay = timings.driverLoadMs;
    // The fault replaces the general driver delay: with driver-load-ms=2000 the drivers take 2000
    // ms instead of the 300 of the real timings. It is read and not consumed, so it holds for each
    // device that arrives while it is planned.
    if (auto custom = port.faults.number("driver-load-ms")) driverDelay = static_cast<std::uint32_t>(*custom);
    // Added when planned and not taken back if the device leaves before its drivers have loaded.
    port.delaysMs += driverDelay;
    return device;
}

void WorldState::plug(HubId hubId, int portNumber, std::unique_ptr<UsbDeviceModel> model) {
    // A null model is ignored without an error, whereas an unknown or occupied port throws below.
    if (!model) return;
    std::shared_ptr<PluggedDevice> device;
    std::uint32_t driverDelay = 0;
    {
        std::lock_guard lock(mutex);
        Port* port = portLocked(hubId, portNumber);
        // A device on its way back holds its port as much as one on it.
        if (!port || port->device || port->childHub || port->returning > 0) {
            throw std::invalid_argument("no empty port there");
        }
        device = attachLocked(hubId, *port, std::move(model), driverDelay);
    }
    // Called with the mutex let go: with no driver delay announce() goes straight into
    // loadDrivers(), which takes the mutex itself.
    announce(device, driverDelay);
}

void WorldState::comeBack(HubId hubId, int portNumber, std::unique_ptr<UsbDeviceModel> model, std::uint64_t pulls) {
    std::shared_ptr<PluggedDevice> device;
    std::uint32_t driverDelay = 0;
    {
        std::lock_guard lock(mutex);
        Port* port = portLocked(hubId, portNumber);
        // Unplugged meanwhile, or its hub went: the device stays away.
        if (!port || port->pulls != pulls) return;
        // Counted down only after the pull check. unplug() sets the count to 0, so an action left
        // over from before the pull would otherwise take it to -1.
        --port->returning;
        // If the port was filled in the meantime, what is there stays and the returning model is
        // dropped.
        if (port->device || port->childHub) return;
        device = attachLocked(hubId, *port, std::move(model), driverDelay);
    }
    announce(device, driverDelay);
}

void WorldState::announce(const std::shared_ptr<PluggedDevice>& device, std::uint32_t driverDelay) {
    platform::desktop::broadcastDeviceInterfaceChange(DBT_DEVICEARRIVAL, GUID_DEVINTERFACE_USB_DEVICE, device->usbPath);
    // Weak pointers, so that a queued driver load keeps neither the world nor a device that has
    // left alive; if either is gone, the load does nothing.
    std::weak_ptr<WorldState> weakState = weak_from_this();
    std::weak_ptr<PluggedDevice> weakDevice = device;
    auto load = [weakState, weakDevice] {
        auto s = weakState.lock();
        auto d = weakDevice.lock();
        if (s && d) s->loadDrivers(d);
    };
    // With no delay the drivers load on the caller's thread, so with the bench timings the device
    // is complete when plug() returns.
    if (driverDelay == 0) {
        load();
    } else {
        scheduler.after(driverDelay, load);
    }
}

void WorldState::loadDrivers(const std::shared_ptr<PluggedDevice>& device) {
    DWORD unitMask = 0;
    {
        std::lock_guard lock(mutex);
        Port* port = portLocked(device->hub, device->port);
        // The device may have left, and another may sit on its port, before the delay was over.
        // Hence the comparison of the device itself and not just of the port number; a second load
        // does nothing.
        if (!port || port->device != device || device->functionsReady) return;
        device->functionsReady = true;
        // The node list depends on functionsReady: the HID, disk and volume nodes show only once
        // it is set.
        nodes.invalidate();
        for (auto& volume : device->volumes) {
            volume.letter = freeLetterLocked();
            // One bit for each letter from A up, as the volume broadcast wants it: E is bit 4
            // (0x10), and E and F together give 0x30. The device is already on its port, so the
            // second volume's search sees the letter just given to the first.
            if (volume.letter) unitMask |= 1u << (volume.letter - L'A');
        }
        // Must follow the loop above, since the letters become names such as "E:" in the index.
        indexFunctionsLocked(device);
    }
    using platform::desktop::broadcastDeviceInterfaceChange;
    // From the USB interface sent by announce() to the drive letters sent last, the arrivals run
    // in exactly the reverse order of broadcastRemoval().
    if (!device->bulkPath.empty()) {
        broadcastDeviceInterfaceChange(DBT_DEVICEARRIVAL, GUID_DEVINTERFACE_BULK_PIPES, device->bulkPath);
    }
    if (!device->hidPath.empty()) {
        broadcastDeviceInterfaceChange(DBT_DEVICEARRIVAL, GUID_DEVINTERFACE_HID, device->hidPath);
    }
    if (!device->diskPath.empty()) {
        broadcastDeviceInterfaceChange(DBT_DEVICEARRIVAL, GUID_DEVINTERFACE_DISK, device->diskPath);
        for (auto& volume : device->volumes) {
            broadcastDeviceInterfaceChange(DBT_DEVICEARRIVAL, GUID_DEVINTERFACE_VOLUME, volume.path);
        }
    }
    if (unitMask) platform::desktop::broadcastVolumeChange(DBT_DEVICEARRIVAL, unitMask);
}

// Takes the device off its port with the removal broadcasts: volumes first, then the class
// interfaces, then the USB device.
static void broadcastRemoval(const PluggedDevice& device, bool functionsWereReady, DWORD unitMask) {
    using platform::desktop::broadcastDeviceInterfaceChange;
    // If the drivers had not loaded, only the USB interface was announced, so only its removal is
    // sent.
    if (functionsWereReady) {
        if (unitMask) platform::desktop::broadcastVolumeChange(DBT_DEVICEREMOVECOMPLETE, unitMask);
        for (auto& volume : device.volumes) {
            broadcastDeviceInterfaceChange(DBT_DEVICEREMOVECOMPLETE, GUID_DEVINTERFACE_VOLUME, volume.path);
        }
        if (!device.diskPath.empty()) {
            broadcastDeviceInterfaceChange(DBT_DEVICEREMOVECOMPLETE, GUID_DEVINTERFACE_DISK, device.diskPath);
        }
        if (!device.hidPath.empty()) {
            broadcastDeviceInterfaceChange(DBT_DEVICEREMOVECOMPLETE, GUID_DEVINTERFACE_HID, device.hidPath);
        }
        if (!device.bulkPath.empty()) {
            broadcastDeviceInterfaceChange(DBT_DEVICEREMOVECOMPLETE, GUID_DEVINTERFACE_BULK_PIPES, device.bulkPath);
        }
    }
    broadcastDeviceInterfaceChange(DBT_DEVICEREMOVECOMPLETE, GUID_DEVINTERFACE_USB_DEVICE, device.usbPath);
}

// Takes a device off the bus for good, whether it asked to leave, was ejected or was pulled. The
// caller must hold neither the request lock nor the world's mutex, as both are taken here, one
// after the other.
void WorldState::leave(const std::shared_ptr<PluggedDevice>& device) {
    std::unique_ptr<UsbDeviceModel> next;
    {
        // Waits for a request in progress to return.
        std::lock_guard requestLock(device->requestMutex);
        if (device->gone) return;
        // Decided under the request lock: of two callers, say an unplug and a queued
        // re-enumeration, the first does the work and the second returns above.
        device->gone = true;
        next = std::move(device->next);
    }
    device->pendingReads.endAll();
    bool ready = false;
    DWORD unitMask = 0;
    std::uint32_t delay = 0;
    {
        std::lock_guard lock(mutex);
        Port* port = portLocked(device->hub, device->port);
        // Compared first, so that a port holding another device by now is left alone.
        if (port && port->device == device) port->device.reset();
        paths.removeAll(device->openNames);
        // Kept before it is cleared, because the removal broadcasts below need to know what had
        // been announced.
        ready = device->functionsReady;
        device->functionsReady = false;
        nodes.invalidate();
        for (auto& volume : device->volumes) {
            // Noted before the letter is cleared. Clearing it frees the letter for the next
            // device.
            if (volume.letter) unitMask |= 1u << (volume.letter - L'A');
            volume.letter = 0;
        }
        // One pulled since it was plugged has no way back.
        if (!port || port->pulls != device->pulls) next.reset();
        delay = timings.reEnumerationMs;
        // `port` cannot be null here: if it was, `next` was dropped above.
        if (next) {
            port->delaysMs += delay;
            // Keeps the port taken while the device is away, so plug() refuses it. comeBack()
            // takes this one back, or unplug() sets the count to 0.
            ++port->returning;
        }
    }
    // The device object, and the model in it, can outlive its time on the port, held for instance
    // by a queued action; from here on the model has no world to ask.
    device->model->setHost(nullptr);
    broadcastRemoval(*device, ready, unitMask);
    if (next) {
        std::weak_ptr<WorldState> weakState = weak_from_this();
        // std::function needs a target that can be copied, which a lambda holding a unique_ptr is
        // not; the shared holder gets round that.
        auto holder = std::make_shared<std::unique_ptr<UsbDeviceModel>>(std::move(next));
        const HubId hub = device->hub;
        const int port = device->port;
        const std::uint64_t pulls = device->pulls;
        // Hub and port go along as numbers and not as pointers. comeBack() looks them up again, so
        // a hub removed during the delay is simply not found.
        scheduler.after(delay, [weakState, holder, hub, port, pulls] {
            if (auto s = weakState.lock()) s->comeBack(hub, port, std::move(*holder), pulls);
        });
    }
}

void WorldState::replug(const std::shared_ptr<PluggedDevice>& device) {
    // unplug() counts a pull, so a successor the old device had named is dropped, and powerUp()
    // then makes the port's own model. An empty port is not powered up. Like leave(), this must
    // run without the request lock held.
    if (!unplug(device->hub, device->port)) return;
    powerUp(device->hub, device->port);
}

void WorldState::powerUp(HubId hub, int portNumber) {
    std::unique_ptr<UsbDeviceModel> model;
    {
        std::lock_guard lock(mutex);
        Port* port = portLocked(hub, portNumber);
        // The maker runs with the world's mutex held, so it must build its model without calling
        // back into the world.
        if (port && port->powerUp && !port->device && !port->childHub && port->returning == 0) model = port->powerUp();
    }
    // plug() takes the mutex afresh and checks the port again; it throws if something else was
    // plugged in between.
    if (model) plug(hub, portNumber, std::move(model));
}

// Gives true if the port held a device or one on its way back. The pull is counted even on an
// empty port.
bool WorldState::unplug(HubId hub, int portNumber) {
    std::shared_ptr<PluggedDevice> device;
    UsbFaults* faults = nullptr;
    bool held = false;
    {
        std::lock_guard lock(mutex);
        Port* port = portLocked(hub, portNumber);
        if (!port) return false;
        // Counted first: whatever the device is doing now, it finds the cable pulled.
        ++port->pulls;
        port->images.clear();
        held = port->device || port->returning > 0;
        // A device on its way back is not cancelled in the scheduler: its comeBack() still runs,
        // finds the changed pull count and drops the model.
        port->returning = 0;
        device = port->device;
        // The port outlives its devices, also parked with its hub.
        faults = &port->faults;
    }
    // Without the mutex, because leave() may have to wait for a request in progress and takes the
    // mutex itself afterwards.
    if (device) leave(device);
    // A request the device held fails now, as a driver ends a transfer pending on a device
    // that was removed; else the request (and whoever waits for it) would wait for ever.
    faults->endHoldOnRemoval();
    return held;
}

// ---- UsbWorld -------------------------------------------------------------------------------

namespace {

constexpr wchar_t systemVolumeName[] = L"\\\\?\\Volume{53494D00-0000-0000-0000-000000000000}\\";
constexpr wchar_t systemVolumeInstance[] = L"STORAGE\\VOLUME\\SIMSYS0";
constexpr wchar_t systemDiskInstance[] = L"SCSI\\DISK&VEN_SIM&PROD_SYSTEM\\SIMSYS0";
constexpr wchar_t volumeManagerInstance[] = L"ROOT\\VOLMGR\\0000";
constexpr wchar_t systemStorageInstance[] = L"ROOT\\SIMSTORAGE\\0000";

// Status, capabilities, friendly name and symbolic name keep DeviceNodeInfo's defaults until the
// caller changes them.
DeviceNodeInfo makeNode(DWORD devInst, DWORD parent, std::wstring instanceId, std::wstring enumerator,
                        std::wstring className, const GUID& classGuid, std::wstring description,
                        std::wstring driverKey) {
    DeviceNodeInfo node;
    node.devInst = devInst;
    node.parent = parent;
    node.instanceId = std::move(instanceId);
    node.enumerator = std::move(enumerator);
    node.className = std::move(className);
    node.classGuid = classGuid;
    node.description = std::move(description);
    node.driverKey = std::move(driverKey);
    return node;
}

// Lists a hub, then what is on its ports, going down into child hubs. Volumes go into a list of
// their own: their parent is the volume manager, which treeNodes() adds only after the hubs, and a
// parent must come before its children.
void hubNodes(const Hub& hub, std::vector<DeviceNodeInfo>& nodes, DWORD volumeManager,
              std::vector<DeviceNodeInfo>& volumes) {
    nodes.push_back(makeNode(hub.devInst, hub.parentInst, hub.instanceId, L"USB", L"USB", GUID_DEVCLASS_USB,
                             hub.root ? L"USB Root Hub" : L"Generic USB Hub", hub.driverKey));
    for (auto& port : hub.ports) {
        if (port->childHub) {
            hubNodes(*port->childHub, nodes, volumeManager, volumes);
            continue;
        }
        const PluggedDevice* device = port->device.get();
        if (!device) continue;
        const bool recovery = device->functions.recovery;
        auto usb = makeNode(device->usbInst, hub.devInst, device->usbInstance, L"USB",
                            recovery ? L"RecoveryDevices" : L"USB",
                            recovery ? GUID_DEVCLASS_RECOVERY : GUID_DEVCLASS_USB, device->identity.description,
                            device->driverKey);
        usb.capabilities = CM_DEVCAP_REMOVABLE;
        // Enumerated, its driver neither loaded nor started yet.
        if (!device->functionsReady) usb.status &= ~(DN_DRIVER_LOADED | DN_STARTED);
        if (recovery && device->functionsReady) usb.symbolicName = device->recoveryPath;
        nodes.push_back(std::move(usb));
        // The child nodes come from the class driver, so none are listed before it has loaded.
        if (!device->functionsReady) continue;
        if (device->hidInst) {
            nodes.push_back(makeNode(device->hidInst, device->usbInst, device->hidInstance, L"HID", L"HIDClass",
                                     GUID_DEVCLASS_HIDCLASS, L"USB Input Device", device->hidDriverKey));
        }
        if (!device->diskInst) continue;
        // The storage function is present whenever diskInst is set, because only
        // addStorageLocked() sets it here and it runs only for a device with that function.
        const auto& storage = *device->functions.storage;
        auto disk = makeNode(device->diskInst, device->usbInst, device->diskInstance, L"USBSTOR", L"DiskDrive",
                             GUID_DEVCLASS_DISKDRIVE, L"Disk drive", device->diskDriverKey);
        disk.friendlyName = storage.vendor + L" " + storage.product + L" USB Device";
        nodes.push_back(std::move(disk));
        for (auto& volume : device->volumes) {
            volumes.push_back(makeNode(volume.devInst, volumeManager, volume.instanceId, L"STORAGE", L"Volume",
                                       GUID_DEVCLASS_VOLUME, L"Generic volume", volume.driverKey));
        }
    }
}

// Every node, parents before their children. With the world's mutex held.
std::vector<DeviceNodeInfo> treeNodes(const WorldState& state) {
    std::vector<DeviceNodeInfo> nodes;
    std::vector<DeviceNodeInfo> volumes;
    for (auto& controller : state.controllers) {
        nodes.push_back(makeNode(controller->devInst, 0, controller->instanceId, L"PCI", L"USB", GUID_DEVCLASS_USB,
                                 L"Simulated USB Host Controller", controller->driverKey));
        hubNodes(*controller->rootHub, nodes, state.volumeManagerInst, volumes);
    }
    nodes.push_back(makeNode(state.volumeManagerInst, 0, volumeManagerInstance, L"ROOT", L"System", GUID_NULL,
                             L"Volume Manager", L""));
    nodes.push_back(makeNode(state.systemStorageInst, 0, systemStorageInstance, L"ROOT", L"SCSIAdapter", GUID_NULL,
                             L"Simulated Storage Controller", L""));
    auto disk = makeNode(state.systemDiskInst, state.systemStorageInst, systemDiskInstance, L"SCSI", L"DiskDrive",
                         GUID_DEVCLASS_DISKDRIVE, L"Disk drive", L"");
    disk.friendlyName = L"SIM System Disk";
    nodes.push_back(std::move(disk));
    nodes.push_back(makeNode(state.systemVolumeInst, state.volumeManagerInst, systemVolumeInstance, L"STORAGE",
                             L"Volume", GUID_DEVCLASS_VOLUME, L"Generic volume", L""));
    // Only now, with the volume manager's node in the list, may the volumes follow it.
    nodes.insert(nodes.end(), std::make_move_iterator(volumes.begin()), std::make_move_iterator(volumes.end()));
    return nodes;
}

// The world's nodes, built from the tree when it changed since they were last asked for. With the
// world's mutex held.
const NodeCache& currentNodes(WorldState& state) {
    // The result refers to the cache itself, so callers must copy what they need before they let
    // the mutex go; the next refresh may replace it.
    state.nodes.refresh([&state] { return treeNodes(state); });
    return state.nodes;
}

// The interfaces a listing keeps: all of them, or those of one class, which are then found
// without copying the others' paths.
class InterfaceList {
public:
    // Keeps the pointer and not the GUID, so the class must live as long as the list. Null keeps
    // the interfaces of every class.
    explicit InterfaceList(const GUID* only) : m_only(only) {}
    void add(const GUID& interfaceClass, const std::wstring& path, DWORD devInst) {
        if (!m_only || *m_only == interfaceClass) m_result.push_back({interfaceClass, path, devInst});
    }
    // Moves the list out, so it is meant to be called once, at the end.
    std::vector<DeviceInterfaceInfo> take() { return std::move(m_result); }

private:
    const GUID* m_only;
    std::vector<DeviceInterfaceInfo> m_result;
};

// The interfaces of the devices below a hub, hubs below it included.
void deviceInterfaces(const Hub& hub, InterfaceList& result) {
    // Child hubs are walked through but not listed themselves; treeInterfaces() lists them from
    // `hubs`, by number. A recovery device shows just its USB interface here.
    for (auto& port : hub.ports) {
        if (port->childHub) {
            deviceInterfaces(*port->childHub, result);
            continue;
        }
        const PluggedDevice* device = port->device.get();
        if (!device) continue;
        result.add(GUID_DEVINTERFACE_USB_DEVICE, device->usbPath, device->usbInst);
        if (!device->functionsReady) continue;
        if (!device->bulkPath.empty()) result.add(GUID_DEVINTERFACE_BULK_PIPES, device->bulkPath, device->usbInst);
        if (device->hidInst) result.add(GUID_DEVINTERFACE_HID, device->hidPath, device->hidInst);
        if (device->diskInst) {
            result.add(GUID_DEVINTERFACE_DISK, device->diskPath, device->diskInst);
            for (auto& volume : device->volumes) {
                result.add(GUID_DEVINTERFACE_VOLUME, volume.path, volume.devInst);
            }
        }
    }
}

// The interfaces the list keeps, in the order of the whole list. With the world's mutex held.
std::vector<DeviceInterfaceInfo> treeInterfaces(const WorldState& state, InterfaceList result) {
    for (auto& controller : state.controllers) {
        result.add(GUID_DEVINTERFACE_USB_HOST_CONTROLLER, controller->path, controller->devInst);
    }
    // Hubs in the order of their numbers, which the tool numbers them by as it finds them: a hub's
    // number in the tool is the one the world file and the world's pipe give it.
    for (const auto& [id, hub] : state.hubs) {
        result.add(GUID_DEVINTERFACE_USB_HUB, hub->path, hub->devInst);
    }
    for (auto& controller : state.controllers) {
        deviceInterfaces(*controller->rootHub, result);
    }
    // These two paths never change, so they are built at the first listing and kept.
    static const std::wstring systemDisk = interfacePath(systemDiskInstance, GUID_DEVINTERFACE_DISK);
    static const std::wstring systemVolume = interfacePath(systemVolumeInstance, GUID_DEVINTERFACE_VOLUME);
    result.add(GUID_DEVINTERFACE_DISK, systemDisk, state.systemDiskInst);
    result.add(GUID_DEVINTERFACE_VOLUME, systemVolume, state.systemVolumeInst);
    return result.take();
}

}  // namespace

UsbWorld::UsbWorld(UsbTimings timings) : m_state(std::make_shared<WorldState>()) {
    // Nothing else can reach the new state yet, but the lock keeps to the rule that the state is
    // changed with it held.
    std::lock_guard lock(m_state->mutex);
    m_state->timings = timings;
    m_state->volumeManagerInst = m_state->newInst();
    m_state->systemStorageInst = m_state->newInst();
    m_state->systemDiskInst = m_state->newInst();
    m_state->systemVolumeInst = m_state->newInst();
}

// Stops the thread before the state is released. A running action holds the state too and might
// otherwise drop the last reference on the scheduler's own thread, which would then have to join
// itself.
UsbWorld::~UsbWorld() { m_state->scheduler.stop(); }

HubId UsbWorld::addController(int ports) {
    std::lock_guard lock(m_state->mutex);
    auto& state = *m_state;
    auto controller = std::make_unique<Controller>();
    controller->number = static_cast<int>(state.controllers.size()) + 1;
    controller->devInst = state.newInst();
    controller->instanceId = formatW(L"PCI\\VEN_F0C0&DEV_0001\\SIMHC%02d", controller->number);
    controller->path = interfacePath(controller->instanceId, GUID_DEVINTERFACE_USB_HOST_CONTROLLER);
    controller->driverKey = state.newDriverKey(GUID_DEVCLASS_USB);
    auto hub = std::make_unique<Hub>();
    // Hub numbers run on across all controllers, while port numbers start at 1 on each hub.
    hub->id = state.nextHubId++;
    hub->root = true;
    hub->devInst = state.newInst();
    hub->parentInst = controller->devInst;
    hub->instanceId = formatW(L"USB\\ROOT_HUB20\\SIMHUB%02d", hub->id);
    hub->path = interfacePath(hub->instanceId, GUID_DEVINTERFACE_USB_HUB);
    hub->driverKey = state.newDriverKey(GUID_DEVCLASS_USB);
    for (int n = 1; n <= ports; ++n) {
        auto port = std::make_unique<Port>();
        port->hub = hub.get();
        port->number = n;
        hub->ports.push_back(std::move(port));
    }
    const HubId id = hub->id;
    // `hubs` holds bare pointers for lookup. The hub is owned by its controller or, for a child
    // hub, by the port it is on, so the entry must be erased whenever the hub leaves the tree.
    state.hubs[id] = hub.get();
    controller->rootHub = std::move(hub);
    state.controllers.push_back(std::move(controller));
    state.nodes.invalidate();
    return id;
}

HubId UsbWorld::addHub(HubId parent, int portNumber, int ports) {
    std::wstring path;
    HubId id = 0;
    {
        std::lock_guard lock(m_state->mutex);
        auto& state = *m_state;
        Port* port = state.portLocked(parent, portNumber);
        if (!port || port->device || port->childHub) throw std::invalid_argument("no empty port there");
        auto hub = std::make_unique<Hub>();
        hub->id = state.nextHubId++;
        hub->devInst = state.newInst();
        hub->parentInst = state.hubs[parent]->devInst;
        // Named by where it is plugged, so the same hub on the same port is the same hub again.
        hub->instanceId = formatW(L"USB\\VID_F0C0&PID_0F00\\SIMHUB%02d%02d", parent, portNumber);
        hub->path = interfacePath(hub->instanceId, GUID_DEVINTERFACE_USB_HUB);
        hub->driverKey = state.newDriverKey(GUID_DEVCLASS_USB);
        for (int n = 1; n <= ports; ++n) {
            auto child = std::make_unique<Port>();
            child->hub = hub.get();
            child->number = n;
            hub->ports.push_back(std::move(child));
        }
        id = hub->id;
        path = hub->path;
        state.hubs[id] = hub.get();
        port->childHub = std::move(hub);
        state.nodes.invalidate();
    }
    // Sent from a copy of the path, since the hub may be removed again once the mutex is let go.
    platform::desktop::broadcastDeviceInterfaceChange(DBT_DEVICEARRIVAL, GUID_DEVINTERFACE_USB_HUB, path);
    return id;
}

// Takes a hub with all below it off the bus and parks it, so that plugHub() can bring it back.
// Gives false for a root hub and for one that is not in the tree.
bool UsbWorld::removeHub(HubId hubId) {
    std::vector<int> ports;
    std::vector<HubId> children;
    {
        std::lock_guard lock(m_state->mutex);
        auto it = m_state->hubs.find(hubId);
        if (it == m_state->hubs.end() || it->second->root) return false;
        for (auto& port : it->second->ports) {
            // A device on its way back counts as well: the unplug below changes the pull count, so
            // it cannot turn up later on the hub, even if the hub is plugged in again by then.
            if (port->device || port->returning > 0) ports.push_back(port->number);
            if (port->childHub) children.push_back(port->childHub->id);
        }
    }
    // From the bottom up and without the mutex, which both calls take themselves. If hub 3 carries
    // hub 4, then 4 is parked first with 3 as its parent, then 3 with its own parent; plugHub(3)
    // later finds 4 by that entry.
    for (HubId child : children) removeHub(child);
    for (int port : ports) m_state->unplug(hubId, port);
    std::wstring path;
    {
        std::lock_guard lock(m_state->mutex);
        for (auto& [id, hub] : m_state->hubs) {
            for (auto& port : hub->ports) {
                if (!port->childHub || port->childHub->id != hubId) continue;
                path = port->childHub->path;
                // The hub moves whole, so its ports keep their faults, counts and power-up makers
                // while it is parked.
                m_state->parked[hubId] = WorldState::ParkedHub{id, port->number, std::move(port->childHub)};
            }
        }
        // Erased after the loop, which walks this same map. From here on portLocked() finds none
        // of the hub's ports.
        m_state->hubs.erase(hubId);
        m_state->nodes.invalidate();
    }
    if (!path.empty()) {
        platform::desktop::broadcastDeviceInterfaceChange(DBT_DEVICEREMOVECOMPLETE, GUID_DEVINTERFACE_USB_HUB, path);
    }
    return true;
}

// Brings a parked hub back, then the hubs parked below it, then the devices of ports that have a
// power-up maker. A device plugged without a maker on its port does not return.
bool UsbWorld::plugHub(HubId hubId) {
    std::wstring path;
    std::vector<int> powered;
    std::vector<HubId> below;
    {
        std::lock_guard lock(m_state->mutex);
        auto& state = *m_state;
        auto it = state.parked.find(hubId);
        if (it == state.parked.end()) return false;
        Port* port = state.portLocked(it->second.parent, it->second.port);
        // The port is also null while the parent is itself parked, so a nested hub can come back
        // only after the one above it.
        if (!port || port->device || port->childHub || port->returning > 0) return false;
        std::unique_ptr<Hub> hub = std::move(it->second.hub);
        // A new node, as for any device that arrives; the same instance id, path and driver key.
        hub->devInst = state.newInst();
        hub->parentInst = state.hubs[it->second.parent]->devInst;
        // Erased only after the parent has been read through `it`, which is no longer valid
        // afterwards.
        state.parked.erase(it);
        path = hub->path;
        // Gathered under the mutex and acted on after it, as plugHub() and powerUp() both take it.
        for (const auto& child : hub->ports) {
            if (child->powerUp) powered.push_back(child->number);
        }
        for (const auto& [id, parkedHub] : state.parked) {
            if (parkedHub.parent == hubId) below.push_back(id);
        }
        state.hubs[hubId] = hub.get();
        port->childHub = std::move(hub);
        state.nodes.invalidate();
    }
    platform::desktop::broadcastDeviceInterfaceChange(DBT_DEVICEARRIVAL, GUID_DEVINTERFACE_USB_HUB, path);
    // The hub is back in `hubs` by now; before that, the lookup of a child's parent port would
    // fail.
    for (HubId child : below) plugHub(child);
    for (int port : powered) m_state->powerUp(hubId, port);
    return true;
}

void UsbWorld::plug(HubId hub, int port, std::unique_ptr<UsbDeviceModel> model) {
    m_state->plug(hub, port, std::move(model));
}

bool UsbWorld::unplug(HubId hub, int port) { return m_state->unplug(hub, port); }

UsbFaults& UsbWorld::faults(HubId hub, int port) {
    std::lock_guard lock(m_state->mutex);
    Port* p = m_state->portLocked(hub, port);
    if (!p) throw std::out_of_range("no such port");
    // The reference is used after the mutex is let go; UsbFaults has a lock of its own. It stays
    // good as long as the port exists, also across changes of device.
    return p->faults;
}

void UsbWorld::setPowerUp(HubId hub, int port, std::function<std::unique_ptr<UsbDeviceModel>()> make) {
    std::lock_guard lock(m_state->mutex);
    Port* p = m_state->portLocked(hub, port);
    if (!p) throw std::out_of_range("no such port");
    // Only stored: nothing is plugged now. It is called when the port is powered up, by a replug
    // or by its hub coming back.
    p->powerUp = std::move(make);
}

void UsbWorld::onTransfer(HubId hub, int port, std::function<void(std::uint64_t)> hook) {
    TransferHook* transfers = nullptr;
    {
        std::lock_guard lock(m_state->mutex);
        Port* p = m_state->portLocked(hub, port);
        if (!p) throw std::out_of_range("no such port");
        transfers = &p->hook;
    }
    transfers->set(std::move(hook));
}

UsbDeviceModel* UsbWorld::model(HubId hub, int port) {
    std::lock_guard lock(m_state->mutex);
    Port* p = m_state->portLocked(hub, port);
    // A bare pointer that does not keep the model alive: after a re-enumeration the port has
    // another model, so ask again instead of keeping it.
    return p && p->device ? p->device->model.get() : nullptr;
}

std::wstring UsbWorld::usbDevicePath(HubId hub, int port) {
    std::lock_guard lock(m_state->mutex);
    Port* p = m_state->portLocked(hub, port);
    return p && p->device ? p->device->usbPath : std::wstring();
}

std::wstring UsbWorld::hubPath(HubId hub) {
    std::lock_guard lock(m_state->mutex);
    auto it = m_state->hubs.find(hub);
    return it == m_state->hubs.end() ? std::wstring() : it->second->path;
}

std::wstring UsbWorld::driveLetters(HubId hub, int port) {
    std::lock_guard lock(m_state->mutex);
    Port* p = m_state->portLocked(hub, port);
    std::wstring letters;
    // Gives for example "EF" for a device with two volumes, and an empty text until its drivers
    // have loaded.
    if (p && p->device && p->device->functionsReady) {
        for (auto& volume : p->device->volumes) {
            if (volume.letter) letters += volume.letter;
        }
    }
    return letters;
}

std::vector<HubId> UsbWorld::hubs() {
    std::lock_guard lock(m_state->mutex);
    std::vector<HubId> result;
    for (auto& [id, hub] : m_state->hubs) result.push_back(id);
    return result;
}

std::uint64_t UsbWorld::delaysMs(HubId hub, int port) {
    std::lock_guard lock(m_state->mutex);
    Port* p = m_state->portLocked(hub, port);
    // An unknown port gives 0, the same as a port that has had no delays.
    return p ? p->delaysMs : 0;
}

std::uint64_t UsbWorld::transferCount(HubId hub, int port) {
    std::lock_guard lock(m_state->mutex);
    Port* p = m_state->portLocked(hub, port);
    return p ? p->transfers.load() : 0;
}

std::optional<PortReport> UsbWorld::portReport(HubId hub, int port) {
    std::lock_guard lock(m_state->mutex);
    Port* p = m_state->portLocked(hub, port);
    if (!p) return std::nullopt;
    PortReport report;
    // With no device set, `returning` tells a port that waits for its device to come back from an
    // empty one.
    if (p->device) report.device = p->device->identity;
    report.returning = p->returning > 0;
    report.transfers = p->transfers.load();
    report.firmware = p->images.get(ChipImages::Kind::firmware);
    report.flash = p->images.get(ChipImages::Kind::flash);
    return report;
}

std::uint64_t UsbWorld::openCount(HubId hub, int port) {
    std::lock_guard lock(m_state->mutex);
    Port* p = m_state->portLocked(hub, port);
    return p ? p->opens.load() : 0;
}

int UsbWorld::portCount(HubId hub) {
    std::lock_guard lock(m_state->mutex);
    auto it = m_state->hubs.find(hub);
    return it == m_state->hubs.end() ? 0 : static_cast<int>(it->second->ports.size());
}

void UsbWorld::setTimings(const UsbTimings& timings) {
    std::lock_guard lock(m_state->mutex);
    // Actions already queued keep their due times, and models on the bus keep the copy they were
    // attached with. The next re-enumeration or driver load to be planned uses the new values.
    m_state->timings = timings;
}

UsbTimings UsbWorld::timings() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->timings;
}

bool UsbWorld::settle(std::chrono::milliseconds timeout) { return m_state->scheduler.settle(timeout); }

bool UsbWorld::settleWithin(std::chrono::milliseconds horizon, std::chrono::milliseconds timeout) {
    // The horizon is fixed once, at the call: at 10000 with a horizon of 500, an action due at
    // 10300 is waited for and one due at 15000 is not.
    const auto due = nowMs() + static_cast<std::uint64_t>(horizon.count());
    return m_state->scheduler.settleDue(due, timeout);
}

std::vector<DeviceNodeInfo> UsbWorld::deviceNodes() {
    std::lock_guard lock(m_state->mutex);
    return currentNodes(*m_state).all();
}

std::optional<DeviceNodeInfo> UsbWorld::deviceNode(DWORD devInst) {
    std::lock_guard lock(m_state->mutex);
    const DeviceNodeInfo* node = currentNodes(*m_state).find(devInst);
    // Copied while the mutex is held, since the pointer leads into the cache.
    return node ? std::optional<DeviceNodeInfo>(*node) : std::nullopt;
}

std::optional<DeviceNodeInfo> UsbWorld::deviceNodeById(const std::wstring& instanceId) {
    std::lock_guard lock(m_state->mutex);
    for (const auto& node : currentNodes(*m_state).all()) {
        // Instance ids are compared without regard to case, so an id in lower case, as it appears
        // within a path, is found too.
        if (platform::kernel::equalIgnoringCase(node.instanceId, instanceId)) return node;
    }
    return std::nullopt;
}

std::vector<DeviceNodeInfo> UsbWorld::deviceNodesOf(const GUID& setupClass) {
    std::lock_guard lock(m_state->mutex);
    std::vector<DeviceNodeInfo> nodes;
    for (const auto& node : currentNodes(*m_state).all()) {
        if (node.classGuid == setupClass) nodes.push_back(node);
    }
    return nodes;
}

std::vector<DeviceInterfaceInfo> UsbWorld::deviceInterfaces() {
    std::lock_guard lock(m_state->mutex);
    return treeInterfaces(*m_state, InterfaceList(nullptr));
}

std::vector<DeviceInterfaceInfo> UsbWorld::deviceInterfacesOf(const GUID& interfaceClass) {
    std::lock_guard lock(m_state->mutex);
    return treeInterfaces(*m_state, InterfaceList(&interfaceClass));
}

std::shared_ptr<platform::kernel::OpenFile> UsbWorld::openDevice(const std::wstring& path, DWORD, DWORD, DWORD) {
    // The three DWORD arguments have no influence: a path opens the same way whatever is passed
    // for them.
    return openWorldPath(m_state, path);
}

DWORD UsbWorld::logicalDrives() {
    std::lock_guard lock(m_state->mutex);
    // C, the system volume, is always there as bit 2; with one volume on E the mask is 0x04 | 0x10
    // = 0x14.
    DWORD mask = 1u << (L'C' - L'A');
    for (auto* device : m_state->devicesLocked()) {
        if (!device->functionsReady) continue;
        for (auto& volume : device->volumes) {
            if (volume.letter) mask |= 1u << (volume.letter - L'A');
        }
    }
    return mask;
}

std::optional<std::wstring> UsbWorld::volumeNameForMountPoint(const std::wstring& mountPoint) {
    if (mountPoint.size() == 3 && mountPoint[1] == L':' && mountPoint[2] == L'\\') {
        // Letters are stored in upper case, so "e:\" must find E.
        const wchar_t letter = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(mountPoint[0])));
        if (letter == L'C') return std::wstring(systemVolumeName);
        std::lock_guard lock(m_state->mutex);
        for (auto* device : m_state->devicesLocked()) {
            if (!device->functionsReady) continue;
            for (auto& volume : device->volumes) {
                if (volume.letter == letter) return volume.volumeName;
            }
        }
        // A text of the form "X:\" is settled here: an unused letter is never tried as a device
        // path.
        return std::nullopt;
    }
    // A volume's device path followed by "\": either prefix.
    if (mountPoint.size() < 6 || mountPoint.back() != L'\\') return std::nullopt;
    // Cuts the four characters of the prefix, which are not looked at, and the closing "\": of 50
    // characters, 45 remain. The six demanded above leave at least one.
    const std::wstring key = lowerText(mountPoint.substr(4, mountPoint.size() - 5));
    if (key == lowerText(interfacePath(systemVolumeInstance, GUID_DEVINTERFACE_VOLUME).substr(4))) {
        return std::wstring(systemVolumeName);
    }
    std::lock_guard lock(m_state->mutex);
    for (auto* device : m_state->devicesLocked()) {
        if (!device->functionsReady) continue;
        for (auto& volume : device->volumes) {
            if (volume.path.size() > 4 && platform::kernel::equalIgnoringCase(std::wstring_view(volume.path).substr(4), key)) {
                return volume.volumeName;
            }
        }
    }
    return std::nullopt;
}

DWORD UsbWorld::requestEject(DWORD devInst) {
    std::shared_ptr<PluggedDevice> device;
    {
        std::lock_guard lock(m_state->mutex);
        for (auto& [id, hub] : m_state->hubs) {
            for (auto& port : hub->ports) {
                // Only the number of the USB node itself matches; that of its HID, disk or volume
                // node, or of a hub, ends in the veto below.
                if (port->device && port->device->usbInst == devInst) device = port->device;
            }
        }
    }
    if (!device) return CR_REMOVE_VETOED;
    // Queued, so the caller has its answer before the device is gone. No pull is counted, so the
    // images kept with the port stay.
    m_state->scheduler.after(0, [state = std::weak_ptr<WorldState>(m_state), device] {
        if (auto s = state.lock()) s->leave(device);
    });
    return CR_SUCCESS;
}

}  // namespace sim::usb
