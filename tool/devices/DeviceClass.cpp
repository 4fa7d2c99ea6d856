/*
 * Keeps the list of present devices of one kind and turns arrival and removal broadcasts into
 * changes of that list and of the hub ports. Enumeration opens a device information set, walks it
 * by index and passes each entry to the virtual CreateDevice, which may refuse it. FindDevice
 * takes the path named by a broadcast, reduces it to a key and looks for it in the current list or
 * in a fresh enumeration. Where both mutexes are needed, the enumeration mutex is taken first and
 * the list mutex only for short list changes, so device objects are built without the list mutex.
 */
#include "tool/devices/DeviceClass.h"

#include <algorithm>
#include <map>

#include "platform/desktop/DeviceGuids.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/LastError.h"
#include "tool/devices/DeviceText.h"
#include "tool/devices/SetupApiBinding.h"
#include "tool/devices/UsbHubMgr.h"

using platform::kernel::formatW;

// The GUIDs and the enumerator are stored before Open runs, because Open picks its query from
// them. Construction opens the set but builds no device; that waits for the first Devices or
// Refresh.
DeviceClass::DeviceClass(const GUID* interfaceGuid, const GUID* classGuid, const wchar_t* enumerator, int deviceType)
    : m_deviceType(deviceType) {
    if (interfaceGuid) m_interfaceGuid.Set(*interfaceGuid);
    if (classGuid) m_classGuid.Set(*classGuid);
    if (enumerator) m_enumerator.Set(enumerator);
    classDesc.Init(this, L"Class Description", L"");
    m_interfaceGuid.Init(this, L"Device Interface GUID", L"Describes the device class interface.");
    m_classGuid.Init(this, L"Device Class GUID", L"Describes the device class.");
    classIconIndex.Init(this, L"Icon", L"Index to the system icon.");
    m_enumerator.Init(this, L"Enumerator", L"");
    classIconIndex.Set(-1);
    // The description is looked up by setup class GUID, so a failed lookup gives an empty text,
    // not an error.
    classDesc.SetCompute([this] {
        std::vector<wchar_t> buffer(260, L'\0');
        if (!SetupApiBinding::Instance().GetClassDescription(m_classGuid.Get(), buffer.data(), 260, nullptr)) {
            return std::wstring();
        }
        return std::wstring(buffer.data());
    });
    // The index refers to the image list that GetImageList loads. It is -1 when the function is
    // not bound or the class has no image there.
    classIconIndex.SetCompute([this] {
        int index = -1;
        auto& binding = SetupApiBinding::Instance();
        SP_CLASSIMAGELIST_DATA* list = GetImageList();
        if (!binding.GetClassImageIndex || !list || !binding.GetClassImageIndex(list, m_classGuid.Get(), &index)) {
            return -1;
        }
        return index;
    });
    // A virtual call in a constructor runs this class's own version, so an Open overridden further
    // down has no effect here.
    Open();
}

// The devices are released before the information set is closed. An object that someone else still
// holds lives on past this point.
DeviceClass::~DeviceClass() {
    classIconIndex.Set(-1);
    {
        std::lock_guard lock(m_mutex);
        m_devices.clear();
    }
    auto& binding = SetupApiBinding::Instance();
    if (m_deviceInfoSet != INVALID_DEVINFO_HANDLE && binding.DestroyDeviceInfoList) {
        binding.DestroyDeviceInfoList(m_deviceInfoSet);
    }
    // The size is nonzero once GetImageList has run and the handle is set only if a list was
    // loaded, so a class whose icon was never asked for has nothing to free.
    if (m_imageList.cbSize != 0 && m_imageList.ImageList && binding.DestroyClassImageList) {
        binding.DestroyClassImageList(&m_imageList);
    }
    m_imageList = {};
    GetChildren().clear();
}

// Replaces the open set with a new one, so a walk by index over the old set must not continue;
// callers that walk hold the enumeration mutex. An interface GUID wins over the other two, and an
// enumerator wins over the setup class GUID. DIGCF_PRESENT leaves out devices that are installed
// but not plugged in.
HDEVINFO DeviceClass::Open() {
    auto& binding = SetupApiBinding::Instance();
    if (m_deviceInfoSet != INVALID_DEVINFO_HANDLE && binding.DestroyDeviceInfoList) {
        binding.DestroyDeviceInfoList(m_deviceInfoSet);
    }
    m_deviceInfoSet = INVALID_DEVINFO_HANDLE;
    const std::wstring enumerator = m_enumerator.Get();
    if (IsInterfaceClass()) {
        m_deviceInfoSet = binding.GetClassDevs(m_interfaceGuid.Get(), nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    } else if (enumerator.empty()) {
        m_deviceInfoSet = binding.GetClassDevs(m_classGuid.Get(), nullptr, nullptr, DIGCF_PRESENT);
    } else {
        // Without a class GUID the setup services need DIGCF_ALLCLASSES to search all setup
        // classes under the enumerator.
        m_deviceInfoSet = binding.GetClassDevs(nullptr, enumerator.c_str(), nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    }
    return m_deviceInfoSet;
}

DWORD DeviceClass::EnumInterface(DWORD index, std::wstring& path, SP_DEVINFO_DATA& data) {
    auto& binding = SetupApiBinding::Instance();
    if (!binding.EnumDeviceInterfaces) return ERROR_PROC_NOT_FOUND;
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = SP_DEVICE_INTERFACE_DATA_SIZE;
    if (!binding.EnumDeviceInterfaces(m_deviceInfoSet, nullptr, m_interfaceGuid.Get(), index, &interfaceData)) {
        const DWORD error = GetLastError();
        // Callers read 0 as success, so a failure that left no error code is reported as
        // ERROR_GEN_FAILURE.
        return error == ERROR_NO_MORE_ITEMS ? ERROR_NO_MORE_ITEMS : (error ? error : ERROR_GEN_FAILURE);
    }
    DWORD required = 0;
    // The first call passes no buffer and is expected to fail; it only tells how many bytes the
    // path needs. The second call fills the path and the device node data together.
    binding.GetDeviceInterfaceDetail(m_deviceInfoSet, &interfaceData, nullptr, 0, &required, nullptr);
    if (required == 0) return GetLastError() ? GetLastError() : ERROR_GEN_FAILURE;
    std::vector<std::byte> buffer(required);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
    // This is the fixed size of the structure, not the length of the buffer; the call refuses any
    // other value.
    detail->cbSize = SP_DEVICE_INTERFACE_DETAIL_DATA_W_SIZE;
    data.cbSize = SP_DEVINFO_DATA_SIZE;
    if (!binding.GetDeviceInterfaceDetail(m_deviceInfoSet, &interfaceData, detail, required, nullptr, &data)) {
        return GetLastError() ? GetLastError() : ERROR_GEN_FAILURE;
    }
    path = detail->DevicePath;
    return 0;
}

// Devices that are not USB pass unasked. An exception from either question counts as a refusal,
// and the refused object is destroyed on return.
std::unique_ptr<Device> DeviceClass::Screen(std::unique_ptr<Device> device) {
    if (!device) return nullptr;
    try {
        if (!device->IsUsb() || device->ValidateId()) return device;
    } catch (const std::exception&) {
    }
    return nullptr;
}

Device* DeviceClass::CreateDevice(const SP_DEVINFO_DATA& data, const std::wstring& path) {
    return Screen(Build<Device>(data, path)).release();
}

// Enumerates only while the list is empty, so later calls are cheap but do not notice changes by
// themselves. A class with no device present walks the set again on each call.
DeviceList DeviceClass::Devices() {
    std::lock_guard enumeration(m_enumerationMutex);
    if (Snapshot().empty()) {
        DeviceList none;
        Enumerate(none);
    }
    // Taken before another enumeration may empty the list again.
    return Snapshot();
}

// Appends to the list, so the caller must have it empty. Objects that are reused are taken out of
// the previous list, and what remains there afterwards belongs to devices that went or to entries
// no longer listed.
void DeviceClass::Enumerate(DeviceList& previous) {
    Open();
    m_listedIds = m_usbIds.Copy();
    auto& binding = SetupApiBinding::Instance();
    for (DWORD index = 0;; ++index) {
        std::wstring path;
        SP_DEVINFO_DATA data{};
        data.cbSize = SP_DEVINFO_DATA_SIZE;
        if (IsInterfaceClass()) {
            if (EnumInterface(index, path, data) != 0) break;
        } else if (!binding.EnumDeviceInfo || !binding.EnumDeviceInfo(m_deviceInfoSet, index, &data)) {
            break;
        }
        auto kept = std::find_if(previous.begin(), previous.end(), [&](const std::shared_ptr<Device>& device) {
            return device->GetDevInst() == data.DevInst &&
                   (path.empty() || device->path.Get() == Device::NormalizePath(path));
        });
        std::shared_ptr<Device> device;
        if (kept != previous.end()) {
            device = std::move(*kept);
            previous.erase(kept);
        } else {
            device.reset(CreateDevice(data, path));
        }
        if (!device) continue;
        // The lock covers the append alone, since building a device above can take long and
        // readers of the list should not wait for it.
        std::lock_guard lock(m_mutex);
        m_devices.push_back(std::move(device));
    }
}

DeviceList DeviceClass::Snapshot() {
    std::lock_guard lock(m_mutex);
    return m_devices;
}

// Swaps the list out, then fills it again from a new enumeration. Until that ends, a Snapshot from
// another thread can be empty or partial.
DeviceList DeviceClass::Refresh() {
    // The objects the new list does not keep go with their last holder, outside the locks (a
    // port may still show one until its next refresh).
    DeviceList previous;
    std::lock_guard enumeration(m_enumerationMutex);
    {
        std::lock_guard lock(m_mutex);
        previous.swap(m_devices);
    }
    // Kept objects passed the filters they were built under.
    DeviceList none;
    // If a filter was added or cleared since the last enumeration, the two copies differ and every
    // present device is built and checked anew.
    Enumerate(m_usbIds.Copy() == m_listedIds ? previous : none);
    // This enumeration's list: the next one empties the list as soon as it begins.
    return Snapshot();
}

// Four hex digits with leading zeros: 0x12ab and 0x34 give vid_12ab&pid_0034.
std::wstring DeviceClass::FormatUsbId(std::uint16_t vendorId, std::uint16_t productId) const {
    return formatW(L"vid_%04x&pid_%04x", vendorId, productId);
}

// Each part needs the one before it: without a product id the instance is dropped as well, so 12ab
// alone gives vid_12ab.
std::wstring DeviceClass::FormatUsbId(const wchar_t* vendorId, const wchar_t* productId, const wchar_t* instance) const {
    std::wstring text = formatW(L"vid_%ls", vendorId ? vendorId : L"");
    if (productId) {
        text += formatW(L"&pid_%ls", productId);
        if (instance) text += formatW(L"#%ls", instance);
    }
    return text;
}

// The text comes from the virtual FormatUsbId, so it has the form the derived class compares with.
// A new filter does not touch devices already listed; the next Refresh applies it.
std::size_t DeviceClass::AddUsbId(const wchar_t* vendorId, const wchar_t* productId, const wchar_t* instance) {
    return m_usbIds.Add(FormatUsbId(vendorId, productId, instance));
}

std::size_t DeviceClass::AddUsbId(std::uint16_t vendorId, std::uint16_t productId) {
    return m_usbIds.Add(FormatUsbId(vendorId, productId));
}

std::size_t DeviceClass::ClearUsbIds() { return m_usbIds.Clear(); }

void DeviceClass::SetVidPid(std::uint16_t vendorId, std::uint16_t productId) {
    m_vidPid = usbids::UsbId{vendorId, productId};
}

// Cuts the interface GUID after the last # and restores the backslashes:
// USB#VID_12AB&PID_34CD#5&1#{...} becomes USB\VID_12AB&PID_34CD\5&1, the form of a device instance
// id.
std::wstring DeviceClass::FindKey(const std::wstring& path) const {
    std::wstring key = path.substr(0, path.rfind(L'#'));
    std::replace(key.begin(), key.end(), L'#', L'\\');
    return key;
}

bool DeviceClass::Matches(Device& device, const std::wstring& key) {
    if (!device.IsUsb()) return false;
    Device* usb = device.UsbDevice();
    return usb && devicetext::equalNoCase(usb->deviceInstanceID.Get(), key);
}

// Climbs from the node through its parents until an id equals the key or there is no further
// parent. A disk below the USB device is thus found by that device's id.
bool DeviceClass::MayMatch(const std::wstring&, DEVINST node, const std::wstring& key) const {
    auto& binding = SetupApiBinding::Instance();
    for (DEVINST at = node; at != 0;) {
        std::wstring id;
        if (binding.GetDeviceId(at, id) == CR_SUCCESS && devicetext::equalNoCase(id, key)) return true;
        DEVINST parent = 0;
        if (!binding.GetParent || binding.GetParent(&parent, at, 0) != CR_SUCCESS) return false;
        at = parent;
    }
    return false;
}

// In the current list only remove changes anything; in a fresh enumeration only add does. Adding
// does not check for an object already listed, so look in the current list first, as AddDevice
// does.
std::shared_ptr<Device> DeviceClass::FindDevice(const std::wstring& path, int where, int action) {
    if (path.empty()) return nullptr;
    const std::wstring key = FindKey(path);
    if (where == currentList) {
        std::lock_guard lock(m_mutex);
        for (auto it = m_devices.begin(); it != m_devices.end(); ++it) {
            // This reference is taken before the erase, which may drop the list's last one.
            std::shared_ptr<Device> device = *it;
            if (!Matches(*device, key)) continue;
            if (action == remove) m_devices.erase(it);
            return device;
        }
        return nullptr;
    }
    std::lock_guard enumeration(m_enumerationMutex);
    Open();
    auto& binding = SetupApiBinding::Instance();
    for (DWORD index = 0;; ++index) {
        std::wstring enumerated;
        SP_DEVINFO_DATA data{};
        data.cbSize = SP_DEVINFO_DATA_SIZE;
        if (IsInterfaceClass()) {
            if (EnumInterface(index, enumerated, data) != 0) break;
        } else if (!binding.EnumDeviceInfo || !binding.EnumDeviceInfo(m_deviceInfoSet, index, &data)) {
            break;
        }
        // The cheap test on path and node comes first; Matches then confirms on the built object.
        if (!MayMatch(enumerated, data.DevInst, key)) continue;
        std::shared_ptr<Device> device(CreateDevice(data, enumerated));
        if (!device || !Matches(*device, key)) continue;
        if (action == add) {
            std::lock_guard lock(m_mutex);
            m_devices.push_back(device);
            return device;
        }
        // Found without being kept: nothing holds it, so nothing can be handed out.
        return nullptr;
    }
    return nullptr;
}

DeviceClass::NotifyStruct DeviceClass::AddDevice(const std::wstring& broadcastPath) {
    NotifyStruct record;
    const std::wstring path = broadcastPath.size() > 4 ? broadcastPath.substr(4) : std::wstring();
    std::shared_ptr<Device> device = FindDevice(path, currentList, none);
    if (!device) device = FindDevice(path, enumeration, add);
    if (device) {
        record.device = device;
        record.type = GetDeviceType();
        record.hubIndex = device->hubIndex.Get();
        record.hub = device->hub.Get();
        if (AttachToHubPort(record.hub, record.hubIndex) != 0) record.device = nullptr;
    }
    return record;
}

// The hub and port are read from the device while it is still held here. The record keeps a
// reference too, so listeners can still use the object after the list has let go of it.
DeviceClass::NotifyStruct DeviceClass::RemoveDevice(const std::wstring& broadcastPath) {
    NotifyStruct record;
    const std::wstring path = broadcastPath.size() > 4 ? broadcastPath.substr(4) : std::wstring();
    if (std::shared_ptr<Device> device = FindDevice(path, currentList, remove)) {
        record.device = device;
        record.type = GetDeviceType();
        record.hubIndex = device->hubIndex.Get();
        record.hub = device->hub.Get();
        DetachFromHubPort(record.hub, record.hubIndex, device.get());
        Discard(device);
    }
    return record;
}

void DeviceClass::Discard(const std::shared_ptr<Device>& device) {
    if (usb::HubMgr* hubs = usb::HubMgr::Instance()) hubs->ForgetDevice(device.get());
}

// The shared pointer keeps the hub alive during the refresh. An unknown hub gives 2, and a port
// number outside the hub's range becomes an error code instead of an exception.
DWORD DeviceClass::AttachToHubPort(const std::wstring& hubPath, int port) {
    usb::HubMgr* hubs = usb::HubMgr::Instance();
    const std::shared_ptr<usb::Hub> hub = hubs ? hubs->FindHubByPath(hubPath) : nullptr;
    if (!hub) return 2;
    try {
        return hub->RefreshPort(port);
    } catch (const std::out_of_range&) {
        return ERROR_INVALID_PARAMETER;
    }
}

DWORD DeviceClass::DetachFromHubPort(const std::wstring& hubPath, int port, Device* leaving) {
    usb::HubMgr* hubs = usb::HubMgr::Instance();
    const std::shared_ptr<usb::Hub> hub = hubs ? hubs->FindHubByPath(hubPath) : nullptr;
    if (!hub) return 2;
    if (port == 0) {
        // With no port number, the ports are found by the driver value of the USB device above the
        // one leaving.
        Device* usb = leaving ? leaving->UsbDevice() : nullptr;
        if (usb) hub->ClearPortsShowing(usb->driver.Get());
        return 0;
    }
    try {
        hub->ClearPort(port);
    } catch (const std::out_of_range&) {
        return ERROR_INVALID_PARAMETER;
    }
    return 0;
}

// The size field doubles as the mark that loading was tried, so the list is loaded at most once,
// on first use. The result points into this object and is never null.
SP_CLASSIMAGELIST_DATA* DeviceClass::GetImageList() {
    if (m_imageList.cbSize == 0) {
        m_imageList.cbSize = SP_CLASSIMAGELIST_DATA_SIZE;
        auto& binding = SetupApiBinding::Instance();
        if (binding.GetClassImageList) binding.GetClassImageList(&m_imageList);
    }
    return &m_imageList;
}
