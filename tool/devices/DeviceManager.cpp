/*
 * Turns the system's device broadcasts into updates of the device classes and tells the listeners.
 * The hidden window copies a broadcast's name and posts it to the manager's thread, which changes
 * the matching class and passes the resulting record through Notify. A USB arrival that no class
 * takes is parked in m_unclaimed and offered again by a timer or by a driver interface's arrival.
 * FindDevice waits for such records on the caller's thread, so the observer map and the arrival
 * event have a mutex each. The end of the code manages the object that declines AutoPlay.
 */
#include "tool/devices/DeviceManager.h"

#include <algorithm>
#include <cwctype>
#include <iterator>
#include <new>

#include "platform/desktop/Bstr.h"
#include "platform/desktop/DeviceGuids.h"
#include "platform/desktop/Registry.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/WaitableTimers.h"
#include "tool/devices/DeviceClasses.h"
#include "tool/devices/DeviceText.h"
#include "tool/devices/SetupApiBinding.h"
#include "tool/devices/VolumeDeviceClass.h"
#include "tool/devices/api/ParameterList.h"
#include "tool/devices/api/ParameterT.h"
#include "tool/devices/api/UsbIds.h"

DeviceManager& DeviceManager::Instance() {
    static DeviceManager manager;
    return manager;
}

DeviceManager::DeviceManager() {
    DeviceDirectory::SetCurrent(this);
    // The keys are the type numbers used throughout: 7 is cast to HubMgr, 2 is fed drive letters
    // instead of interface paths. Ascending key order is also the order in which Offer tries the
    // classes.
    m_classes[0] = std::make_unique<RecoveryDeviceClass>();
    m_classes[1] = std::make_unique<DiskDeviceClass>();
    m_classes[2] = std::make_unique<VolumeDeviceClass>();
    m_classes[3] = std::make_unique<HidDeviceClass>();
    m_classes[4] = std::make_unique<KtHidDeviceClass>();
    m_classes[5] = std::make_unique<KtRomDeviceClass>();
    m_classes[6] = std::make_unique<usb::ControllerMgr>();
    m_classes[7] = std::make_unique<usb::HubMgr>();
    m_classes[8] = std::make_unique<CustomerDeviceClass>();
}

// The thread uses the classes, so it has to end first. Its exit already empties the map; the
// second call serves a manager that was not opened. The directory is cleared only while it still
// points here, so another manager's entry survives.
DeviceManager::~DeviceManager() {
    Close();
    DestroyClasses();
    if (DeviceDirectory::Current() == this) DeviceDirectory::SetCurrent(nullptr);
}

// A failed start whose last error is 0 would read as success, hence the general failure code.
DWORD DeviceManager::Open() { return CreateThread() ? 0 : (GetLastError() ? GetLastError() : ERROR_GEN_FAILURE); }

void DeviceManager::Close() {
    if (!IsStarted() || HasEnded()) return;
    // The quit event takes the same queue as the device events, so those posted before it are
    // still handled.
    PostThreadMessage(WM_MSG_DEVICE_EVENT, quit, 0);
    Join();
}

DeviceClass* DeviceManager::operator[](int type) { return ClassOfType(type); }

// Looks up with find, because the map's own [] would insert a null class for an unknown type. The
// caller gets a borrowed pointer, null once the classes are destroyed.
DeviceClass* DeviceManager::ClassOfType(int type) {
    auto it = m_classes.find(type);
    return it == m_classes.end() ? nullptr : it->second.get();
}

DeviceList DeviceManager::AllDevices() {
    // The disk, controller and hub classes stay out: a disk shares its USB device's driver key
    // with its volume, and found first it would make an updater's port report a disk.
    DeviceList all;
    // The order of this list is the order of the result: a search from the front meets recovery
    // devices first.
    for (int type : {0, 2, 3, 4, 5, 8}) {
        if (DeviceClass* deviceClass = ClassOfType(type)) {
            const DeviceList devices = deviceClass->Snapshot();
            all.insert(all.end(), devices.begin(), devices.end());
        }
    }
    return all;
}

// Erasing from the highest key down gives the order the holders need: hubs (7) go before the HID
// and ROM classes, volumes (2) before disks (1). A plain clear() promises no order.
void DeviceManager::DestroyClasses() {
    while (!m_classes.empty()) m_classes.erase(std::prev(m_classes.end()));
}

BOOL DeviceManager::InitInstance() {
    // If the window cannot be created, the lists are still filled below, but no broadcasts will
    // arrive to update them.
    if (m_window.CreateEx(WS_EX_TOPMOST, L"STATIC", L"DeviceChangeWnd", 0, RECT{0, 0, 5, 5})) {
        DEV_BROADCAST_DEVICEINTERFACE_W filter{};
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_classguid = GUID_DEVINTERFACE_USB_DEVICE;
        m_usbNotification = RegisterDeviceNotificationW(m_window.GetSafeHwnd(), &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        filter.dbcc_classguid = GUID_DEVINTERFACE_USB_HUB;
        m_hubNotification = RegisterDeviceNotificationW(m_window.GetSafeHwnd(), &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        // A class driver loads after its USB device arrived, at any time after it: its interface's
        // arrival is when a device no class could take yet becomes takeable.
        for (const GUID* driver : {&GUID_DEVINTERFACE_BULK_PIPES, &GUID_DEVINTERFACE_HID}) {
            filter.dbcc_classguid = *driver;
            if (HDEVNOTIFY notification =
                    RegisterDeviceNotificationW(m_window.GetSafeHwnd(), &filter, DEVICE_NOTIFY_WINDOW_HANDLE)) {
                // Failed registrations are left out, so the exit code unregisters real handles
                // only.
                m_driverNotifications.push_back(notification);
            }
        }
    }
    // Registered before enumerating: a device that arrives meanwhile is either in the lists (its
    // queued arrival is then no news) or announced by its queued broadcasts.
    for (auto& [type, deviceClass] : m_classes) {
        if (type != 1) deviceClass->Devices();
    }
    // Comes after the loop, since the ports hold devices of the other classes and need those lists
    // filled.
    static_cast<usb::HubMgr*>(ClassOfType(7))->RefreshAllPorts();
    // Has to be last: it asks the classes what they hold, and with empty lists every USB device
    // present would count as unclaimed.
    CollectUnclaimed();
    return TRUE;
}

int DeviceManager::ExitInstance() {
    DestroyClasses();
    if (m_usbNotification) UnregisterDeviceNotification(m_usbNotification);
    if (m_hubNotification) UnregisterDeviceNotification(m_hubNotification);
    m_usbNotification = m_hubNotification = nullptr;
    for (HDEVNOTIFY notification : m_driverNotifications) UnregisterDeviceNotification(notification);
    m_driverNotifications.clear();
    // The timers belong to the window, so they are stopped before it is destroyed.
    for (auto& [id, name] : m_retries) m_window.KillTimer(id);
    m_retries.clear();
    m_unclaimed.clear();
    m_window.DestroyWindow();
    {
        // Other threads may register or unregister at this moment, hence the lock. A handle kept
        // beyond this point is no longer found by Unregister.
        std::lock_guard lock(m_observerMutex);
        m_observers.clear();
    }
    return CWinThread::ExitInstance();
}

LRESULT DeviceManager::DevChangeWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DEVICECHANGE) return OnDeviceChange(static_cast<UINT>(wParam), static_cast<DWORD_PTR>(lParam));
    if (message == WM_TIMER) {
        m_manager.OnRetryTimer(static_cast<UINT_PTR>(wParam));
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// Runs inside the window procedure while the system's record is valid, so it copies the name and
// leaves the work to the thread's queue. Broadcasts that match no case keep event 0 and are
// dropped.
BOOL DeviceManager::DevChangeWnd::OnDeviceChange(UINT eventType, DWORD_PTR data) {
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    if (!header) return TRUE;
    int event = 0;
    std::wstring name;
    const bool arrival = eventType == DBT_DEVICEARRIVAL;
    if (arrival || eventType == DBT_DEVICEREMOVECOMPLETE) {
        if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
            const auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
            if (record->dbcc_classguid == GUID_DEVINTERFACE_USB_DEVICE) {
                event = arrival ? deviceArrival : deviceRemoval;
            } else if (record->dbcc_classguid == GUID_DEVINTERFACE_USB_HUB) {
                event = arrival ? hubArrival : hubRemoval;
            } else if (arrival) {
                // The removal of a driver interface posts nothing; the USB device's own removal
                // updates the classes.
                event = driverArrival;
            }
            name = record->dbcc_name;
        } else if (header->dbch_devicetype == DBT_DEVTYP_VOLUME) {
            // Volume broadcasts reach top-level windows without being registered for. Bit 0 of the
            // mask is drive A, so a mask of 0x18 (bits 3 and 4) gives the name "DE".
            const auto* record = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(header);
            for (int bit = 0; bit < 26; ++bit) {
                if (record->dbcv_unitmask & (1u << bit)) name += static_cast<wchar_t>(L'A' + bit);
            }
            event = arrival ? volumeArrival : volumeRemoval;
        }
    }
    if (event != 0) {
        BSTR text = SysAllocString(name.c_str());
        // A successful post hands the string to OnThreadMessage, which frees it; after a failed
        // one it is still ours.
        if (!m_manager.PostThreadMessage(WM_MSG_DEVICE_EVENT, static_cast<WPARAM>(event), reinterpret_cast<LPARAM>(text))) {
            SysFreeString(text);
        }
    }
    return TRUE;
}

void DeviceManager::OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_MSG_DEVICE_EVENT) return;
    auto* text = reinterpret_cast<BSTR>(lParam);
    // The quit event carries no string, so null is normal here. The text is copied and freed
    // before the handler runs, and no way out of the handler can leak it.
    const std::wstring name = text ? text : L"";
    if (text) SysFreeString(text);
    OnMsgDeviceEvent(static_cast<int>(wParam), name);
}

void DeviceManager::OnMsgDeviceEvent(int event, const std::wstring& name) {
    if (event == quit) {
        PostQuitMessage(0);
        return;
    }
    DeviceClass* volumes = ClassOfType(2);
    if ((event == volumeArrival || event == volumeRemoval) && volumes) {
        const usbids::UsbId filter = volumes->GetVidPid();
        // While the volume class has neither a vendor nor a product id, drive letters are ignored;
        // one non-zero id is enough to go on.
        if (filter.vendorId == 0 && filter.productId == 0) return;
    }
    DeviceClass::NotifyStruct record;
    switch (event) {
    case hubArrival:
    case hubRemoval: {
        DeviceClass* hubs = ClassOfType(7);
        record = event == hubArrival ? hubs->AddDevice(name) : hubs->RemoveDevice(name);
        // A record without a device means the class had nothing to add or remove, so listeners are
        // not called.
        if (record.device) {
            record.event = event;
            Notify(record);
        }
        break;
    }
    case deviceArrival:
        OnDeviceArrival(name);
        break;
    case driverArrival:
        OnDriverArrival(name);
        break;
    case deviceRemoval:
        // Forgotten first, so that a retry timer still running finds no entry and does not offer a
        // device that has left.
        ForgetUnclaimed(name);
        for (auto& [type, deviceClass] : m_classes) {
            // Volumes are known by drive letter and leave through their own event. The first other
            // class that gives up a device ends the search.
            if (type == 2) continue;
            record = deviceClass->RemoveDevice(name);
            if (record.device) {
                record.event = event;
                Notify(record);
                break;
            }
        }
        break;
    case volumeArrival:
    case volumeRemoval:
        // One broadcast can cover several drives. "DE" makes two calls, for "D" and "E", and each
        // drive found gives listeners a record of its own.
        for (wchar_t letter : name) {
            const std::wstring one(1, letter);
            record = event == volumeArrival ? volumes->AddDevice(one) : volumes->RemoveDevice(one);
            if (record.device) {
                record.event = event;
                Notify(record);
            }
        }
        break;
    default:
        break;
    }
}

namespace {

// "\\?\usb#vid_1234&pid_0108#sim0101#{guid}" gives "usb#vid_1234&pid_0108#sim0101": the device
// instance an interface path belongs to.
std::wstring instancePart(const std::wstring& path) {
    // A path without a backslash is read from its start. If no '#' follows the last backslash, the
    // whole rest is kept, which also keeps the length from going below zero.
    const std::size_t start = path.rfind(L'\\') == std::wstring::npos ? 0 : path.rfind(L'\\') + 1;
    const std::size_t end = path.rfind(L'#');
    return end == std::wstring::npos || end < start ? path.substr(start) : path.substr(start, end - start);
}

// The interface paths of the USB devices present.
std::vector<std::wstring> presentUsbDevices() {
    auto& binding = SetupApiBinding::Instance();
    std::vector<std::wstring> paths;
    HDEVINFO set = binding.GetClassDevs(&GUID_DEVINTERFACE_USB_DEVICE, nullptr, nullptr,
                                        DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_DEVINFO_HANDLE) return paths;
    // The condition tests that the function was bound at all; the loop itself ends when the
    // enumeration has no further index.
    for (DWORD index = 0; binding.EnumDeviceInterfaces; ++index) {
        SP_DEVICE_INTERFACE_DATA interfaceData{};
        interfaceData.cbSize = SP_DEVICE_INTERFACE_DATA_SIZE;
        if (!binding.EnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_USB_DEVICE, index, &interfaceData)) break;
        DWORD required = 0;
        // This first call only asks for the size and is expected to fail; an interface that
        // reports no size is skipped.
        binding.GetDeviceInterfaceDetail(set, &interfaceData, nullptr, 0, &required, nullptr);
        if (required == 0) continue;
        std::vector<std::byte> buffer(required);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
        // The API wants the size of the fixed structure here, not that of the buffer, and rejects
        // the second call otherwise.
        detail->cbSize = SP_DEVICE_INTERFACE_DETAIL_DATA_W_SIZE;
        if (binding.GetDeviceInterfaceDetail(set, &interfaceData, detail, required, nullptr, nullptr)) {
            paths.emplace_back(detail->DevicePath);
        }
    }
    if (binding.DestroyDeviceInfoList) binding.DestroyDeviceInfoList(set);
    return paths;
}

}  // namespace

bool DeviceManager::Claimed(const std::wstring& name) {
    if (name.size() <= 4) return false;
    const std::wstring path = name.substr(4);
    for (auto& [type, deviceClass] : m_classes) {
        if (type == 1 || type == 2) continue;
        if (deviceClass->FindDevice(path, DeviceClass::currentList, DeviceClass::none)) return true;
    }
    return false;
}

bool DeviceManager::Offer(const std::wstring& name) {
    for (auto& [type, deviceClass] : m_classes) {
        if (type == 1 || type == 2) continue;
        DeviceClass::NotifyStruct record = deviceClass->AddDevice(name);
        if (record.device) {
            // Retried offers carry the same event as immediate ones, so listeners need no separate
            // case for a late driver.
            record.event = deviceArrival;
            Notify(record);
            return true;
        }
    }
    return false;
}

// Compares without case and removes every match, so a path noted twice does not linger.
void DeviceManager::ForgetUnclaimed(const std::wstring& name) {
    std::erase_if(m_unclaimed, [&](const std::wstring& path) { return devicetext::equalNoCase(path, name); });
}

// No retry timer is set for these devices; they are offered again when a driver interface arrives.
void DeviceManager::CollectUnclaimed() {
    for (const std::wstring& path : presentUsbDevices()) {
        if (!Claimed(path)) m_unclaimed.push_back(path);
    }
}

void DeviceManager::OnDeviceArrival(const std::wstring& name) {
    // A device found by the first enumeration may also have its arrival waiting in the queue; this
    // drops the second report.
    if (Claimed(name)) return;
    // Removes an entry left from an earlier arrival, so the push below does not store the path
    // twice.
    ForgetUnclaimed(name);
    if (Offer(name)) return;
    // A driver still loading: its class interface shows up a moment later. Other broadcasts are
    // served meanwhile.
    m_unclaimed.push_back(name);
    const UINT_PTR id = m_nextRetryTimer++;
    // The scale stretches or shortens the second's wait: 0.25 gives 250 ms, and anything under
    // 0.001 is raised to 1 ms.
    const double delay = 1000.0 * platform::kernel::sleepScale();
    // The name is kept only if the timer was really set. Otherwise the device waits for a driver's
    // arrival alone.
    if (m_window.SetTimer(id, static_cast<UINT>(std::max(1.0, delay)))) m_retries[id] = name;
}

void DeviceManager::OnRetryTimer(UINT_PTR id) {
    // Window timers repeat until killed; this makes each one fire once.
    m_window.KillTimer(id);
    auto retry = m_retries.find(id);
    if (retry == m_retries.end()) return;
    // Copied, because erasing the entry destroys the string it holds.
    const std::wstring name = retry->second;
    m_retries.erase(retry);
    auto unclaimed = std::find_if(m_unclaimed.begin(), m_unclaimed.end(),
                                  [&](const std::wstring& path) { return devicetext::equalNoCase(path, name); });
    // No longer in the list means a class took the device meanwhile or it was removed.
    if (unclaimed == m_unclaimed.end()) return;
    // If the offer fails again the path stays in the list without a new timer, and the next driver
    // arrival brings it up.
    if (Offer(name)) ForgetUnclaimed(name);
}

void DeviceManager::OnDriverArrival(const std::wstring& interfacePath) {
    if (m_unclaimed.empty()) return;
    // The driver's own device first; an interface of another instance (a HID child) may belong
    // to any of them.
    const std::wstring instance = instancePart(interfacePath);
    // A separate list, because ForgetUnclaimed changes m_unclaimed while the loop below runs.
    std::vector<std::wstring> candidates;
    for (const std::wstring& path : m_unclaimed) {
        // The USB interface and the driver's interface of one device differ in the closing class
        // GUID, which instancePart cuts off, so equal remainders mean the same device.
        if (devicetext::equalNoCase(instancePart(path), instance)) candidates.push_back(path);
    }
    if (candidates.empty()) candidates = m_unclaimed;
    for (const std::wstring& path : candidates) {
        if (Offer(path)) ForgetUnclaimed(path);
    }
}

// Decides by kind whether a listener hears a record: 0 and 4 hear all, 1 follows one device, 2 one
// class type, 3 one port of a hub. Any other kind hears nothing.
bool DeviceManager::Wants(const Observer& observer, const DeviceClass::NotifyStruct& record) {
    switch (observer.kind) {
    case 0:
    case 4:
        return true;
    case 1:
        // Compares addresses without following the observer's pointer, so it does no harm if that
        // device is already gone.
        return record.device.get() == observer.device;
    case 2:
        return record.type == observer.type;
    case 3: {
        // The hub's own return counts as its panel's: by the time listeners hear it the hub is
        // known again, so the rule for an absent hub alone would never pass it on.
        if (record.event == hubArrival && record.device &&
            devicetext::equalNoCase(record.device->path.Get(), observer.hubName)) {
            return true;
        }
        auto* hubs = static_cast<usb::HubMgr*>(ClassOfType(7));
        // While the hub is not known, its panel hears every record; once it is known, both the
        // port index and the hub's path must match.
        if (!hubs || !hubs->FindHubByPath(observer.hubName)) return true;
        return record.hubIndex == observer.hubIndex && devicetext::equalNoCase(record.hub, observer.hubName);
    }
    default:
        return false;
    }
}

void DeviceManager::Notify(DeviceClass::NotifyStruct& record) {
    {
        // FindDevice clears the pointer under this same lock before closing the event, so the
        // handle cannot go away between the test and the call. Removals set the event too, which
        // is why the waiter looks at the list again.
        std::lock_guard lock(m_arrivalMutex);
        if (m_arrivalEvent) SetEvent(m_arrivalEvent);
    }
    std::map<const Observer*, std::shared_ptr<Observer>> observers;
    {
        std::lock_guard lock(m_observerMutex);
        // Listeners are called without the lock, so they may register or unregister freely. One
        // that another thread unregisters during the pass may still get this record.
        observers = m_observers;
    }
    // The copies keep every record alive through the pass, so a listener may unregister itself
    // (or another) from inside its call.
    for (auto& [handle, observer] : observers) {
        if (Wants(*observer, record)) observer->notify(record);
    }
}

// The meaning of the value depends on the kind: a type number for 2, otherwise a device's address,
// which matters to kind 1 only. Kind 3 needs a hub name and port index and so goes through
// AddObserver.
DeviceManager::ObserverHandle DeviceManager::Register(const NotifyFunctor& notify, int kind, std::intptr_t value) {
    Observer observer;
    observer.notify = notify;
    observer.kind = kind;
    if (kind == 2) {
        observer.type = static_cast<int>(value);
    } else {
        observer.device = reinterpret_cast<Device*>(value);
    }
    return AddObserver(observer);
}

DeviceManager::ObserverHandle DeviceManager::AddObserver(const Observer& observer) {
    auto copy = std::make_shared<Observer>(observer);
    std::lock_guard lock(m_observerMutex);
    // The handle is the address of the stored copy, not of the caller's observer, and is read
    // before the move empties the pointer.
    const Observer* handle = copy.get();
    m_observers[handle] = std::move(copy);
    return handle;
}

bool DeviceManager::Unregister(ObserverHandle handle) {
    if (!handle) return false;
    std::lock_guard lock(m_observerMutex);
    return m_observers.erase(handle) > 0;
}

// Narrows the class to the one id, refreshes it and takes the first device, then waits if a
// time-out is given. Do not call it with a time-out on the manager's thread: the wait would hold
// up the very arrivals it needs.
std::shared_ptr<Device> DeviceManager::FindDevice(const std::wstring& parameters) {
    // The value -1 marks a missing type, since 0 is a real one.
    property::ParameterT<std::uint32_t> type(static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1));
    type.m_valueNames = {{0, L"Recovery"}, {1, L"Disk"}, {2, L"Msc"}, {3, L"Hid"}};
    property::ParameterT<std::uint16_t> vendor;
    property::ParameterT<std::uint16_t> product;
    property::ParameterT<std::int32_t> timeOut;
    property::ParseParameterList(parameters, {{L"Type:", &type}, {L"Vid:", &vendor}, {L"Pid:", &product},
                                              {L"TimeOut:", &timeOut}});
    if (type.m_value == static_cast<std::uint32_t>(-1)) return nullptr;
    DeviceClass* deviceClass = ClassOfType(static_cast<int>(type.m_value));
    if (!deviceClass) return nullptr;
    // The class's earlier ids are replaced, and the new one stays in force after the return.
    deviceClass->ClearUsbIds();
    deviceClass->AddUsbId(vendor.m_value, product.m_value);
    deviceClass->Refresh();
    auto first = [&]() -> std::shared_ptr<Device> {
        auto devices = deviceClass->Snapshot();
        return devices.empty() ? nullptr : devices.front();
    };
    if (auto device = first()) return device;
    if (timeOut.m_value == 0) return nullptr;
    platform::UniqueHandle<> arrival(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    platform::UniqueHandle<> timer(CreateWaitableTimerW(nullptr, TRUE, L"FindDeviceTimer"));
    {
        std::lock_guard lock(m_arrivalMutex);
        m_arrivalEvent = arrival.get();
    }
    LARGE_INTEGER due{};
    // A negative due time is relative and counts in units of 100 ns: 10 seconds become -100000000.
    due.QuadPart = -static_cast<LONGLONG>(timeOut.m_value) * 10000000LL;
    SetWaitableTimer(timer.get(), &due, 0, nullptr, nullptr, FALSE);
    const HANDLE handles[] = {arrival.get(), timer.get()};
    std::shared_ptr<Device> found;
    // Looks again after the event was published, so a device that arrived since the first look is
    // not missed.
    while (!(found = first())) {
        const DWORD result = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        // Index 0 is the arrival event; the timer or a failed wait ends the search with null.
        if (result != WAIT_OBJECT_0) break;
        // Reset before the next look at the list, so an arrival during that look sets the event
        // again and the wait returns at once.
        ResetEvent(arrival.get());
    }
    std::lock_guard lock(m_arrivalMutex);
    m_arrivalEvent = nullptr;
    return found;
}

void DeviceManager::RefreshAll() {
    for (auto& [type, deviceClass] : m_classes) deviceClass->Refresh();
}

void DeviceManager::ClearAllUsbIds() {
    for (auto& [type, deviceClass] : m_classes) deviceClass->ClearUsbIds();
}

void DeviceManager::AddUsbIdToAll(std::uint16_t vendorId, std::uint16_t productId) {
    for (auto& [type, deviceClass] : m_classes) deviceClass->AddUsbId(vendorId, productId);
}

void DeviceManager::AddUsbIdTextToAll(const std::wstring& vendorId, const std::wstring& productId) {
    for (auto& [type, deviceClass] : m_classes) deviceClass->AddUsbId(vendorId.c_str(), productId.c_str(), nullptr);
}

// Clears the ids of every class, then gives the HID (3) and volume (2) classes their built-in
// recovery ids plus the caller's pair. The one refresh comes last, when all ids are in place.
void DeviceManager::SetRecoveryFilters(const std::wstring& vendorId, const std::wstring& productId) {
    ClearAllUsbIds();
    for (int type : {3, 2}) {
        DeviceClass* deviceClass = ClassOfType(type);
        const auto& ids = type == 3 ? usbids::recoveryHidFilters : usbids::recoveryVolumeFilters;
        for (const auto& id : ids) deviceClass->AddUsbId(id.vendorId, id.productId);
        deviceClass->AddUsbId(vendorId.c_str(), productId.c_str(), nullptr);
    }
    RefreshAll();
}

namespace {

// The class the shell looks up in the running object table for AutoPlay cancellation.
constexpr GUID CLSID_QueryCancelAutoPlay{
    0x66A32FE6, 0x229D, 0x427B, {0xA6, 0x08, 0xD2, 0x73, 0xF4, 0x0C, 0x03, 0x4C}};
constexpr wchar_t cancelAutoplayKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\AutoplayHandlers\\CancelAutoplay\\CLSID";

}  // namespace

HRESULT DeviceManager::RegisterAutoPlayRejection(bool enable, const wchar_t* drives) {
    if (!enable) return UnregisterAutoPlayRejection();
    // Null or empty text keeps the list from before, which starts as D to Z. The object below gets
    // its own copy, so a new list needs a new registration.
    if (drives && *drives) m_autoPlayDrives = drives;
    std::wstring name = platform::desktop::guidText(CLSID_QueryCancelAutoPlay);
    // Drops the braces around the GUID text, as the value name is written without them.
    name = name.substr(1, name.size() - 2);
    platform::desktop::registryCreateKey(HKEY_LOCAL_MACHINE, cancelAutoplayKey);
    platform::desktop::registrySetValue(HKEY_LOCAL_MACHINE, cancelAutoplayKey, name, REG_SZ, {});
    IMoniker* moniker = nullptr;
    HRESULT result = CreateClassMoniker(CLSID_QueryCancelAutoPlay, &moniker);
    if (result != S_OK) return result;
    IRunningObjectTable* table = nullptr;
    result = GetRunningObjectTable(0, &table);
    if (result != S_OK) {
        moniker->Release();
        return result;
    }
    auto* object = new (std::nothrow) CQueryCancelAutoplay(m_autoPlayDrives);
    if (!object) {
        table->Release();
        moniker->Release();
        return E_OUTOFMEMORY;
    }
    IUnknown* unknown = nullptr;
    result = object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
    if (result == S_OK) {
        // The flag makes the table hold a strong reference, which keeps the object alive after
        // this method lets go of its own.
        result = table->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, unknown, moniker, &m_rotCookie);
        if (result == S_OK) m_autoPlayRegistered = true;
        unknown->Release();
    }
    // The count starts at 1 and QueryInterface made it 2; both are given back by now. Only the
    // table's reference remains, and if registering failed the object is deleted here.
    object->Release();
    table->Release();
    moniker->Release();
    return result;
}

int DeviceManager::UnregisterAutoPlayRejection() {
    if (!m_autoPlayRegistered) return 0;
    IRunningObjectTable* table = nullptr;
    // The registered flag stays set on this path, so a later call can try again.
    if (GetRunningObjectTable(0, &table) != S_OK) return 1;
    table->Revoke(m_rotCookie);
    table->Release();
    m_autoPlayRegistered = false;
    return 0;
}

HRESULT DeviceManager::CQueryCancelAutoplay::QueryInterface(const GUID& iid, void** object) {
    if (!object) return E_INVALIDARG;
    if (iid == IID_IUnknown || iid == IID_IQueryCancelAutoPlay) {
        AddRef();
        *object = static_cast<IQueryCancelAutoPlay*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG DeviceManager::CQueryCancelAutoplay::AddRef() { return ++m_count; }

ULONG DeviceManager::CQueryCancelAutoplay::Release() {
    // The result is kept in a local, as no member may be read once the object has deleted itself.
    const ULONG left = --m_count;
    if (left == 0) delete this;
    return left;
}

// S_FALSE declines AutoPlay and S_OK lets it run. With the initial list "e:\" becomes E and is
// declined, while "C:\" is allowed, as is an empty path. Only the path's letter is raised to upper
// case, so the list must hold capitals.
HRESULT DeviceManager::CQueryCancelAutoplay::AllowAutoPlay(LPCWSTR path, DWORD, LPCWSTR, DWORD) {
    if (path && *path) {
        const wchar_t letter = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(path[0])));
        if (m_drives.find(letter) != std::wstring::npos) return S_FALSE;
    }
    return S_OK;
}
