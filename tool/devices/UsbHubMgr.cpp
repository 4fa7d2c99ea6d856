/*
 * Models the USB tree as controllers, hubs and ports, and finds which known device sits at which
 * port. A controller asks the system for its root hub's name; a hub asks for its port count and
 * builds its ports; a port's Refresh queries the hub and matches the connected driver key against
 * the hub manager or the device directory. The directory and the hub manager are reached through
 * two process-wide pointers, either of which may be null. Each port guards its device and driver
 * key with its own mutex, and ports are handed out as pointers that keep their hub alive.
 */
#include "tool/devices/UsbHubMgr.h"

#include <atomic>
#include <cstring>

#include "platform/desktop/DeviceGuids.h"
#include "platform/desktop/DeviceIoControls.h"
#include "platform/kernel/Kernel.h"
#include "tool/devices/DeviceError.h"
#include "tool/devices/DeviceText.h"
#include "tool/devices/SetupApiBinding.h"
#include "tool/devices/Volume.h"

using platform::kernel::formatW;

namespace {

// Both pointers are borrowed, not owned. The hub manager registers and removes itself, while the
// directory is set through SetCurrent.
std::atomic<DeviceDirectory*> g_directory{nullptr};
std::atomic<usb::HubMgr*> g_hubMgr{nullptr};

// Reads wide text from a byte offset up to the first null, or to the record's end when there is
// none. The offset must not exceed the record's size, or the unsigned subtraction would wrap.
std::wstring textAt(const std::vector<BYTE>& record, std::size_t offset) {
    std::wstring text(reinterpret_cast<const wchar_t*>(record.data() + offset),
                      (record.size() - offset) / sizeof(wchar_t));
    return text.substr(0, text.find(L'\0'));
}

// Asks for no read or write access, which is enough for the USB query requests sent here. Failure
// gives INVALID_HANDLE_VALUE; otherwise the caller closes the handle.
HANDLE openPath(const std::wstring& path) {
    return CreateFileW(path.c_str(), 0, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

DeviceDirectory* DeviceDirectory::Current() { return g_directory.load(); }
void DeviceDirectory::SetCurrent(DeviceDirectory* directory) { g_directory = directory; }

namespace usb {

// ---- Port -----------------------------------------------------------------------------------

Port::Port(Hub* hub, int number) : m_hub(hub), m_index(number), m_connection(usbrecord::connectionSize, 0) {
    // Display names for the connection status the hub reports. Only 1 counts as connected in the
    // checks below; the failure codes 2 to 8 show no device.
    m_connectionStatus.m_valueNames = {{0, L"NoDeviceConnected"},        {1, L"DeviceConnected"},
                                       {2, L"DeviceFailedEnumeration"},  {3, L"DeviceGeneralFailure"},
                                       {4, L"DeviceCausedOvercurrent"},  {5, L"DeviceNotEnoughPower"},
                                       {6, L"DeviceNotEnoughBandwidth"}, {7, L"DeviceHubNestedTooDeeply"},
                                       {8, L"DeviceInLegacyHub"}};
    InitValues();
    Init(nullptr, formatW(L"Port %d", number), L"");
}

// Called by the constructor and again after each clearing of the children in Clear and Refresh. A
// value property set up elsewhere would not be set up again there.
void Port::InitValues() {
    m_index.Init(this, L"Index", L"");
    m_connectionStatus.Init(this, L"Connection status", L"");
    m_isHub.Init(this, L"Device is hub", L"");
}

void Port::Clear() {
    std::fill(m_connection.begin(), m_connection.end(), 0);
    const std::uint32_t number = static_cast<std::uint32_t>(m_index.Get());
    // The record starts with the port number, which tells the hub which port a request is about,
    // so it is restored after the zeroing.
    std::memcpy(m_connection.data(), &number, 4);
    GetChildren().clear();
    InitValues();
    m_connectionStatus.Set(0);
    m_isHub.Set(0);
    // Declared before the lock and so destroyed after it: if this was the last reference, the
    // device's destructor runs with the mutex already released.
    std::shared_ptr<Device> shown;
    std::lock_guard lock(m_deviceMutex);
    shown = std::move(m_device);
    m_driverKey.clear();
}

std::shared_ptr<Device> Port::GetDevice() const {
    std::lock_guard lock(m_deviceMutex);
    return m_device;
}

// The status and the device are read under one lock, so a caller cannot pair the status of one
// refresh with the device of another.
std::shared_ptr<Device> Port::ConnectedDevice() const {
    std::lock_guard lock(m_deviceMutex);
    return m_connectionStatus.Get() == 1 ? m_device : nullptr;
}

// Compares addresses only, so a port that already shows another device keeps it. The reference is
// released after the lock, as in Clear.
void Port::Forget(const Device* device) {
    std::shared_ptr<Device> forgotten;
    std::lock_guard lock(m_deviceMutex);
    if (m_device.get() == device) forgotten = std::move(m_device);
}

bool Port::Shows(const std::wstring& usbDriverKey) const {
    std::lock_guard lock(m_deviceMutex);
    // Ports without a connected device store an empty key, so an empty search key must be ruled
    // out or it would match them.
    return !usbDriverKey.empty() && devicetext::equalNoCase(m_driverKey, usbDriverKey);
}

// Queries the hub into local buffers and hands the outcome over in one step through publish. The
// separate refresh mutex lets only one refresh of a port run at a time, while readers need just
// the short device lock. The result is 0 or the system's error; after an error the port shows
// status 0 and no device.
DWORD Port::Refresh() {
    std::lock_guard refreshing(m_refreshMutex);
    // Readers on other threads keep seeing the port as it was until the new state is known: a
    // refresh of a port whose device stays never shows them a moment without it.
    std::vector<BYTE> connection(usbrecord::connectionSize, 0);
    const int number = m_index.Get();
    std::memcpy(connection.data(), &number, 4);
    GetChildren().clear();
    InitValues();
    std::wstring driverKey;
    auto publish = [&](DWORD status, std::shared_ptr<Device> device) {
        // The reference the port held goes once the lock is released.
        std::lock_guard lock(m_deviceMutex);
        m_connection = connection;
        m_connectionStatus.Set(static_cast<std::int32_t>(status));
        m_isHub.Set(connection[usbrecord::connectionIsHub]);
        m_device.swap(device);
        m_driverKey = status == 1 ? driverKey : std::wstring();
    };
    HANDLE hub = m_hub->Open();
    if (hub == INVALID_HANDLE_VALUE) {
        // Saved before publish runs, since later calls may change the thread's last error; the two
        // failure paths below do the same before CloseHandle.
        const DWORD error = GetLastError();
        publish(0, nullptr);
        return error;
    }
    DWORD done = 0;
    // The same buffer serves as input and output: the port number goes in at its start, and the
    // reply overwrites the record.
    if (!DeviceIoControl(hub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX, connection.data(),
                         static_cast<DWORD>(connection.size()), connection.data(),
                         static_cast<DWORD>(connection.size()), &done, nullptr)) {
        const DWORD error = GetLastError();
        CloseHandle(hub);
        publish(0, nullptr);
        return error;
    }
    DWORD status = 0;
    // Copied byte by byte because the field's offset in the record need not be aligned for a
    // DWORD.
    std::memcpy(&status, connection.data() + usbrecord::connectionStatus, 4);
    std::shared_ptr<Device> found;
    // Only a connected port is asked for a driver key; for any other status the key stays empty
    // and no device is looked up.
    if (status == 1) {
        std::vector<BYTE> key(usbrecord::driverKeySize, 0);
        std::memcpy(key.data(), &number, 4);
        if (!DeviceIoControl(hub, IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME, key.data(),
                             static_cast<DWORD>(key.size()), key.data(), static_cast<DWORD>(key.size()), &done,
                             nullptr)) {
            const DWORD error = GetLastError();
            CloseHandle(hub);
            publish(0, nullptr);
            return error;
        }
        driverKey = textAt(key, usbrecord::driverKeyText);
        if (connection[usbrecord::connectionIsHub]) {
            HubMgr* hubs = HubMgr::Instance();
            // A hub is looked up among the hub manager's devices and hung below this port. The
            // local device pointer stays null for it, so a port with a hub publishes status 1
            // without a device.
            const std::shared_ptr<Hub> childHub = hubs ? hubs->FindHubByDriver(driverKey) : nullptr;
            if (childHub) {
                childHub->Init(this, childHub->GetName(), L"");
                SetName(formatW(L"Port %d - Hub %d", number, childHub->GetIndex()));
                childHub->hubIndex.Set(number);
            } else {
                SetName(L"Hub [Connected] DISABLED");
            }
        } else {
            // The name is built up in steps: port 3 with a high-speed device described as Disk
            // becomes "Port 3 [Connected] Disk <High speed (v2.0)>". Speed values other than 1 and
            // 2 add nothing.
            found = FindDeviceByDriverKey(driverKey);
            if (found) {
                found->Init(this, L"Device", L"");
                SetName(formatW(L"Port %d [Connected] %ls", number, found->description.Get().c_str()));
                found->hubIndex.Set(number);
            } else {
                SetName(formatW(L"Port %d [Connected] UNKNOWN", number));
            }
            const BYTE speed = connection[usbrecord::connectionSpeed];
            if (speed == 1) SetName(GetName() + L" <Full speed (v1.1)>");
            if (speed == 2) SetName(GetName() + L" <High speed (v2.0)>");
        }
    } else {
        SetName(formatW(L"Port %d [Not connected]", number));
    }
    CloseHandle(hub);
    // An empty port arrives here too and counts as a successful refresh; only a failed open or
    // request returns an error.
    publish(status, found);
    return 0;
}

// Compares the key with that of each device's USB device but returns the listed device itself, so
// a volume can be found through the USB device it belongs to. The first match wins, and an empty
// key matches nothing.
std::shared_ptr<Device> Port::FindDeviceByDriverKey(const std::wstring& driverKey) {
    if (driverKey.empty()) return nullptr;
    DeviceDirectory* directory = DeviceDirectory::Current();
    if (!directory) return nullptr;
    for (const auto& device : directory->AllDevices()) {
        Device* usb = device->UsbDevice();
        if (usb && devicetext::equalNoCase(usb->driver.Get(), driverKey)) return device;
    }
    return nullptr;
}

// The id comes from the device's USB device, unlike GetDeviceDriver, which reads the driver of the
// shown device itself.
std::wstring Port::GetUsbDeviceId() const {
    const auto device = ConnectedDevice();
    Device* usb = device ? device->UsbDevice() : nullptr;
    return usb ? usb->deviceInstanceID.Get() : std::wstring();
}

std::wstring Port::GetDeviceDriver() const {
    const auto device = ConnectedDevice();
    return device ? device->driver.Get() : std::wstring();
}

std::wstring Port::GetDeviceDescription() const {
    const auto device = ConnectedDevice();
    if (!device) return {};
    // A volume shows its disk's friendly name, which its own friendlyName carries.
    if (device->GetDeviceType() == 2) return device->friendlyName.Get();
    return device->description.Get();
}

// One device can carry several volumes, so all volumes on the same hub path and port number are
// gathered, not just the one this port holds. Their drive texts are joined by commas without
// spaces; a port whose device is not a volume gives an empty text.
std::wstring Port::GetDriveLetters() const {
    const auto device = ConnectedDevice();
    if (!device || device->GetDeviceType() != 2) return {};
    DeviceDirectory* directory = DeviceDirectory::Current();
    DeviceClass* volumes = directory ? directory->ClassOfType(2) : nullptr;
    if (!volumes) return {};
    std::lock_guard lock(volumes->GetMutex());
    std::wstring letters;
    for (const auto& volume : volumes->Snapshot()) {
        if (volume->GetHubIndex() != m_index.Get() ||
            !devicetext::equalNoCase(volume->hub.Get(), m_hub->path.Get())) {
            continue;
        }
        auto* named = dynamic_cast<Volume*>(volume.get());
        if (!named) continue;
        if (!letters.empty()) letters += L",";
        letters += named->logicalDrive.Get();
    }
    return letters;
}

int Port::GetDeviceType() const {
    const auto device = ConnectedDevice();
    return device ? device->GetDeviceType() : -1;
}

// Finds a connected device that the directory had no match for. Hubs are excluded, because a port
// with a hub has no device either.
std::optional<Port::UnclaimedDevice> Port::GetUnclaimedDevice() const {
    std::wstring driverKey;
    {
        // The key is copied and the lock released before the device tree is walked, so readers of
        // the port do not wait for those system calls.
        std::lock_guard lock(m_deviceMutex);
        if (m_connectionStatus.Get() != 1 || m_device || m_isHub.Get() != 0) return std::nullopt;
        driverKey = m_driverKey;
    }
    if (driverKey.empty()) return std::nullopt;
    // The device's node is the hub's child that its driver key names.
    const auto& binding = SetupApiBinding::Instance();
    if (!binding.GetChild || !binding.GetSibling) return std::nullopt;
    DEVINST node = 0;
    // GetChild yields the hub's first child and GetSibling steps on from the current node; any
    // code other than CR_SUCCESS, including the one at the end of the list, stops the walk.
    for (CONFIGRET found = binding.GetChild(&node, m_hub->GetDevInst(), 0); found == CR_SUCCESS;
         found = binding.GetSibling(&node, node, 0)) {
        if (devicetext::equalNoCase(binding.GetDevNodeText(node, CM_DRP_DRIVER), driverKey)) {
            return UnclaimedDevice{binding.GetDevNodeText(node, CM_DRP_DEVICEDESC), binding.IsDevNodeStarted(node)};
        }
    }
    return std::nullopt;
}

std::wstring Port::GetHubPath() const { return m_hub->path.Get(); }

// ---- Hub ------------------------------------------------------------------------------------

Hub::Hub(DeviceClass* owner, DEVINST devInst, const std::wstring& devicePath)
    : Device(owner, devInst, devicePath), m_nodeInformation(usbrecord::nodeInformationSize, 0) {
    // The port list is set up before CreatePorts, which adds the ports to its children.
    m_portList.Init(this, L"USB Ports", L"");
    m_index.Init(this, L"Index", L"");
    CreatePorts();
}

// Destroys the ports from last to first while the hub's other members still exist, since each port
// keeps a plain pointer back to its hub.
Hub::~Hub() {
    while (!m_ports.empty()) m_ports.pop_back();
}

HANDLE Hub::Open() { return openPath(path.Get()); }

// Returns 0 and leaves the hub without ports when it cannot be opened or queried.
// HubMgr::CreateDevice turns away a hub with no ports.
int Hub::CreatePorts() {
    HANDLE hub = Open();
    if (hub == INVALID_HANDLE_VALUE) return 0;
    DWORD done = 0;
    const BOOL ok = DeviceIoControl(hub, IOCTL_USB_GET_NODE_INFORMATION, m_nodeInformation.data(),
                                    static_cast<DWORD>(m_nodeInformation.size()), m_nodeInformation.data(),
                                    static_cast<DWORD>(m_nodeInformation.size()), &done, nullptr);
    CloseHandle(hub);
    if (!ok) {
        std::fill(m_nodeInformation.begin(), m_nodeInformation.end(), 0);
        return 0;
    }
    const int count = GetPortCount();
    // The system numbers ports from 1, so port n sits at index n - 1. The hub owns the ports; the
    // list for display only borrows their addresses.
    for (int n = 1; n <= count; ++n) {
        m_ports.push_back(std::make_unique<Port>(this, n));
        m_portList.GetChildren().push_back(m_ports.back().get());
    }
    return count;
}

// For callers that take the port's existence for granted: a wrong number throws here, while
// FindPort answers null.
std::shared_ptr<Port> Hub::GetPort(int number) {
    if (auto port = FindPort(number)) return port;
    throw std::out_of_range("no such hub port");
}

std::shared_ptr<Port> Hub::FindPort(int number) {
    // With four ports, 1 to 4 are valid and 4 maps to index 3; 0 and 5 give null.
    if (number < 1 || number > static_cast<int>(m_ports.size())) return nullptr;
    return Share(*m_ports[number - 1]);
}

std::shared_ptr<Port> Hub::Share(Port& port) {
    // The pointer shares the hub's ownership but points at the port, so holding a port keeps its
    // whole hub alive. Before a shared pointer owns the hub, the result is not null yet keeps
    // nothing alive.
    return std::shared_ptr<Port>(weak_from_this().lock(), &port);
}

// Number 0 stands for every port, and the result is then that of the last one. Any other number
// outside the hub's range throws through GetPort.
DWORD Hub::RefreshPort(int number) {
    if (number != 0) return GetPort(number)->Refresh();
    DWORD result = 0;
    for (auto& port : m_ports) result = port->Refresh();
    return result;
}

void Hub::ForgetDevice(const Device* device) {
    for (auto& port : m_ports) port->Forget(device);
}

void Hub::ClearPort(int number) {
    if (number != 0) {
        GetPort(number)->Clear();
        return;
    }
    for (auto& port : m_ports) port->Clear();
}

void Hub::ClearPortsShowing(const std::wstring& usbDriverKey) {
    for (auto& port : m_ports) {
        if (port->Shows(usbDriverKey)) port->Clear();
    }
}

// The number becomes part of the display name: a description of USB Root Hub with number 2 gives
// "USB Root Hub (Hub 2)".
void Hub::SetIndex(int number) {
    m_index.Set(number);
    SetName(formatW(L"%ls (Hub %d)", description.Get().c_str(), number));
}

std::vector<std::shared_ptr<Port>> Hub::Ports() {
    std::vector<std::shared_ptr<Port>> ports;
    for (auto& port : m_ports) ports.push_back(Share(*port));
    return ports;
}

// ---- Controller -----------------------------------------------------------------------------

Controller::Controller(DeviceClass* owner, DEVINST devInst, const std::wstring& devicePath)
    : Device(owner, devInst, devicePath) {
    // A controller that cannot be opened or names no root hub is not constructed: both cases
    // throw, the second only after the handle is closed.
    HANDLE controller = openPath(path.Get());
    if (controller == INVALID_HANDLE_VALUE) throw DeviceError("cannot open the host controller");
    std::vector<BYTE> name(usbrecord::rootHubNameSize, 0);
    DWORD done = 0;
    const BOOL ok = DeviceIoControl(controller, IOCTL_USB_GET_ROOT_HUB_NAME, name.data(),
                                    static_cast<DWORD>(name.size()), name.data(), static_cast<DWORD>(name.size()),
                                    &done, nullptr);
    CloseHandle(controller);
    if (!ok) throw DeviceError("the host controller names no root hub");
    // The reply lacks the device prefix, so the four characters are put in front to make a path
    // that can be opened; GetRootHub cuts them off again.
    rootHubFilename.Assign(L"\\\\.\\" + textAt(name, usbrecord::rootHubNameText));
    rootHubFilename.Init(this, L"Root Hub Filename", L"Filename used to talk to the Controller's root hub.");
}

std::shared_ptr<Hub> Controller::GetRootHub() {
    const std::wstring wanted = rootHubFilename.Get().substr(4);
    DeviceDirectory* directory = DeviceDirectory::Current();
    DeviceClass* hubs = directory ? directory->ClassOfType(7) : HubMgr::Instance();
    if (!hubs) return nullptr;
    for (const auto& device : hubs->Devices()) {
        const std::wstring hubPath = device->path.Get();
        // The length test comes first, as substr would throw on a path shorter than four
        // characters.
        if (hubPath.size() > 4 && devicetext::equalNoCase(hubPath.substr(4), wanted)) {
            return std::dynamic_pointer_cast<Hub>(device);
        }
    }
    return nullptr;
}

// ---- HubMgr and ControllerMgr ---------------------------------------------------------------

HubMgr::HubMgr() : DeviceClass(&GUID_DEVINTERFACE_USB_HUB, &GUID_DEVCLASS_USB, nullptr, 7) { g_hubMgr = this; }

// Withdraws the registration only if it is still this manager's, so destroying an older manager
// leaves a newer one in place. The local copy is needed because a failed exchange writes the
// current value into it.
HubMgr::~HubMgr() {
    HubMgr* self = this;
    g_hubMgr.compare_exchange_strong(self, nullptr);
}

HubMgr* HubMgr::Instance() { return g_hubMgr.load(); }

Device* HubMgr::CreateDevice(const SP_DEVINFO_DATA& data, const std::wstring& hubPath) {
    auto device = Build<Hub>(data, hubPath);
    auto* hub = static_cast<Hub*>(device.get());
    // A hub without ports is discarded before a number is requested for it. On success, release
    // passes ownership to the caller.
    if (!hub || hub->GetPortCount() < 1) return nullptr;
    hub->SetIndex(m_numbers.NumberFor(hub->path.Get()));
    return device.release();
}

std::shared_ptr<Hub> HubMgr::FindHubByPath(const std::wstring& hubPath) {
    if (hubPath.empty()) return nullptr;
    for (const auto& device : Devices()) {
        // The static cast relies on this manager's devices all being hubs, which is what
        // CreateDevice builds.
        if (devicetext::equalNoCase(device->path.Get(), hubPath)) return std::static_pointer_cast<Hub>(device);
    }
    return nullptr;
}

std::shared_ptr<Hub> HubMgr::FindHubByDriver(const std::wstring& driverKey) {
    if (driverKey.empty()) return nullptr;
    for (const auto& device : Devices()) {
        if (devicetext::equalNoCase(device->driver.Get(), driverKey)) return std::static_pointer_cast<Hub>(device);
    }
    return nullptr;
}

void HubMgr::RefreshAllPorts() {
    for (const auto& device : Devices()) static_cast<Hub*>(device.get())->RefreshPort(0);
}

// Takes the manager's mutex first and each port's device mutex inside it. Code holding a port's
// mutex must therefore not wait for the manager's, or the two could deadlock.
void HubMgr::ForgetDevice(const Device* device) {
    std::lock_guard lock(m_mutex);
    for (auto& hub : m_devices) static_cast<Hub*>(hub.get())->ForgetDevice(device);
}

ControllerMgr::ControllerMgr()
    : DeviceClass(&GUID_DEVINTERFACE_USB_HOST_CONTROLLER, &GUID_DEVCLASS_USB, L"PCI", 6) {}

Device* ControllerMgr::CreateDevice(const SP_DEVINFO_DATA& data, const std::wstring& controllerPath) {
    return Build<Controller>(data, controllerPath).release();
}

}  // namespace usb
