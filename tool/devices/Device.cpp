/*
 * Wraps one node of the Windows device tree: its registry properties, its ancestors, the USB hub
 * port it hangs on, its ejection and its listeners. The constructor opens the node in a device
 * information set of its own and gives the named properties compute functions, which run when a
 * Get finds no stored value. Questions about USB climb the chain through Parent until a device
 * whose enumerator is USB answers them. Each device owns its parent object, so pointers handed out
 * along the chain live only as long as the device they were asked from. Clear gives back the set,
 * the parent and the listeners.
 */
#include "tool/devices/Device.h"

#include <cstring>
#include <cwctype>

#include "platform/desktop/DeviceIoControls.h"
#include "platform/kernel/Kernel.h"
#include "tool/devices/DeviceClass.h"
#include "tool/devices/DeviceError.h"
#include "tool/devices/DeviceLog.h"
#include "tool/devices/DeviceText.h"
#include "tool/devices/SetupApiBinding.h"
#include "tool/devices/UsbHubMgr.h"

namespace {

// The search goes on behind the inserted text, so a replacement is never replaced again. `from`
// must not be empty: an empty text is found at every position and the loop would not end.
void replaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to) {
    for (std::size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Reads the bytes as wide characters up to the first null, which for a list of strings gives its
// first one. Without a null the whole text is kept, and no bytes give an empty text.
std::wstring firstText(const std::vector<BYTE>& bytes) {
    std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    return text.substr(0, text.find(L'\0'));
}

}  // namespace

// SetCompute only stores a function, but InitProperties and the Get calls at the end do read the
// registry, so the information set must be open before them.
Device::Device(DeviceClass* owner, DEVINST devInst, const std::wstring& devicePath)
    : m_owner(owner), m_devInst(devInst) {
    if (!owner) throw DeviceError("a device needs its device class");
    Clear();
    path.Assign(NormalizePath(devicePath));
    OpenDeviceInfo();

    auto& binding = SetupApiBinding::Instance();
    // Runs only while the path is empty, as for a parent, which is created with an empty path. The
    // symbolic name then comes from the node's hardware key; a failed query leaves the text empty,
    // and the next Get tries again.
    path.SetCompute([this, &binding] {
        std::wstring value;
        HKEY key = nullptr;
        if (binding.OpenDevNodeKey &&
            binding.OpenDevNodeKey(m_devInst, KEY_READ, 0, RegDisposition_OpenExisting, &key, CM_REGISTRY_HARDWARE) ==
                CR_SUCCESS) {
            // 260 bytes held 130 characters of two bytes each; ours are wider.
            std::vector<BYTE> buffer(130 * sizeof(wchar_t), 0);
            DWORD size = static_cast<DWORD>(buffer.size());
            DWORD type = 0;
            if (RegQueryValueExW(key, L"SymbolicName", nullptr, &type, buffer.data(), &size) == ERROR_SUCCESS) {
                // The query has set size to the bytes it stored; cutting the buffer to it keeps
                // the unused rest out of the text.
                buffer.resize(size);
                value = NormalizePath(firstText(buffer));
            }
            RegCloseKey(key);
        }
        return value;
    });
    usbPath.SetCompute([this] {
        Device* usb = UsbDevice();
        const std::wstring usbDevicePath = usb ? usb->path.Get() : std::wstring();
        // Drops the four characters of the device prefix: \\.\USB#X becomes USB#X. A path with
        // nothing behind the prefix gives an empty text.
        return usbDevicePath.size() > 4 ? usbDevicePath.substr(4) : std::wstring();
    });
    classStr.SetCompute([this] { return GetRegistryProperty(SPDRP_CLASS, L""); });
    // GUID_NULL also means "not yet read" to the property, so a class GUID that stays null is
    // asked for again at the next Get.
    classGuid.SetCompute([this] {
        GUID guid = GUID_NULL;
        platform::desktop::guidFromText(GetRegistryProperty(SPDRP_CLASSGUID, L""), guid);
        return guid;
    });
    description.SetCompute([this] { return GetRegistryProperty(SPDRP_DEVICEDESC, L""); });
    friendlyName.SetCompute([this] { return GetRegistryProperty(SPDRP_FRIENDLYNAME, L""); });
    driver.SetCompute([this] { return GetRegistryProperty(SPDRP_DRIVER, L""); });
    enumerator.SetCompute([this, &binding] {
        // Outside the NT family the name is asked of the configuration manager by node instead of
        // through the information set.
        if (binding.IsNtFamily()) return GetRegistryProperty(SPDRP_ENUMERATOR_NAME, L"");
        std::vector<BYTE> buffer(260, 0);
        ULONG length = static_cast<ULONG>(buffer.size());
        ULONG type = 0;
        if (binding.GetDevNodeRegistryProperty(m_devInst, CM_DRP_ENUMERATOR_NAME, &type, buffer.data(), &length, 0) !=
            CR_SUCCESS) {
            return std::wstring();
        }
        return firstText(buffer);
    });
    deviceInstanceID.SetCompute([this, &binding] {
        std::wstring id;
        binding.GetDeviceId(m_devInst, id);
        return id;
    });
    classDesc.SetCompute([this, &binding] {
        std::vector<wchar_t> buffer(260, L'\0');
        if (!binding.GetClassDescription(classGuid.Get(), buffer.data(), 260, nullptr)) return std::wstring();
        return std::wstring(buffer.data());
    });
    classIconIndex.SetCompute([this, &binding] {
        int index = -1;
        SP_CLASSIMAGELIST_DATA* list = m_owner->GetImageList();
        if (!binding.GetClassImageIndex || !list || !binding.GetClassImageIndex(list, classGuid.Get(), &index)) {
            return -1;
        }
        return index;
    });
    // The closing `true` makes every Get look the hub up anew. The USB device's parent must be of
    // class USB, and its driver key then finds the hub in the hub manager; if any link is missing
    // the path is empty.
    hub.SetCompute(
        [this] {
            Device* usb = UsbDevice();
            Device* parent = usb ? usb->Parent() : nullptr;
            if (!parent || !devicetext::equalNoCase(parent->classStr.Get(), L"USB")) return std::wstring();
            usb::HubMgr* hubs = usb::HubMgr::Instance();
            const auto found = hubs ? hubs->FindHubByDriver(parent->driver.Get()) : nullptr;
            return found ? found->path.Get() : std::wstring();
        },
        true);
    // With `false` the two ids are ignored and the port is found by driver key alone.
    hubIndex.SetCompute([this] { return FindHubPort(false, 0, 0); });
    InitProperties();
    // What finds the device again when it has left (its node is gone by the removal broadcast)
    // is read while it is present.
    enumerator.Get();
    deviceInstanceID.Get();
    classStr.Get();
    driver.Get();
}

Device::~Device() { Clear(); }

std::wstring Device::NormalizePath(std::wstring text) {
    replaceAll(text, L"\\DosDevices", L"\\\\.");
    replaceAll(text, L"\\??", L"\\\\.");
    replaceAll(text, L"\\\\?", L"\\\\.");
    return text;
}

// Used by the constructor, by OpenDeviceInfo before it throws and by the destructor, so it must
// work on a device that is only partly set up.
void Device::Clear() {
    classGuid.Assign(GUID_NULL);
    // -1 and 0 are also what the compute functions return when they find no icon or no port.
    classIconIndex.Set(-1);
    hubIndex.Set(0);
    m_capabilities = 0;
    usbPath.Assign(L"");
    std::memset(&m_deviceInfoData, 0, sizeof m_deviceInfoData);
    {
        std::lock_guard lock(m_parentMutex);
        m_parent.reset();
    }
    // The list holds plain pointers to this device or its ancestors, so it must not outlive the
    // parent released above.
    m_removableDevices.clear();
    auto& binding = SetupApiBinding::Instance();
    if (m_deviceInfoSet != INVALID_DEVINFO_HANDLE && binding.DestroyDeviceInfoList) {
        binding.DestroyDeviceInfoList(m_deviceInfoSet);
    }
    // Keeps a second Clear from destroying the same set again.
    m_deviceInfoSet = INVALID_DEVINFO_HANDLE;
    m_listeners.clear();
}

void Device::OpenDeviceInfo() {
    auto& binding = SetupApiBinding::Instance();
    if (!binding.CreateDeviceInfoList) throw DeviceError("no device information sets");
    m_deviceInfoSet = binding.CreateDeviceInfoList(nullptr, nullptr);
    if (m_deviceInfoSet == INVALID_DEVINFO_HANDLE) throw DeviceError("cannot create a device information set");
    std::wstring id;
    if (binding.GetDeviceId(m_devInst, id) != CR_SUCCESS) {
        // When a constructor throws, the destructor does not run, so the set just created has to
        // be released here.
        Clear();
        throw DeviceError("cannot read the device instance id");
    }
    // SetupAPI checks this size to recognise the record's layout, so it must be filled in before
    // the call; Clear left it zero.
    m_deviceInfoData.cbSize = SP_DEVINFO_DATA_SIZE;
    if (!binding.OpenDeviceInfo(m_deviceInfoSet, id.c_str(), nullptr, 0, &m_deviceInfoData)) {
        Clear();
        throw DeviceError("cannot open the device");
    }
}

void Device::InitProperties() {
    description.Init(this, L"Device Description", L"");
    friendlyName.Init(this, L"Friendly Name", L"");
    path.Init(this, L"Path", L"");
    usbPath.Init(this, L"UsbPath", L"");
    driver.Init(this, L"Driver", L"");
    deviceInstanceID.Init(this, L"Device Instance Id", L"");
    enumerator.Init(this, L"Enumerator", L"");
    classStr.Init(this, L"Class", L"");
    classDesc.Init(this, L"Class Description", L"");
    classGuid.Init(this, L"Device Class GUID", L"Describes the device class.");
    classIconIndex.Init(this, L"Icon", L"Index to the system icon.");
    hub.Init(this, L"USB Hub Path", L"Path of Hub USB Device is connected to.");
    hubIndex.Init(this, L"USB Hub Port", L"Hub Port the USB Device is connected to.");
    // Parent creates the parent object, whose constructor comes through here too, so building one
    // device builds its chain of ancestors as far up as they can be opened.
    if (Device* parent = Parent()) {
        parent->Init(this, L"Parent", L"Parent device in the system DevNode tree.");
    }
}

// Asks for the size first, then for the data. False means that there is no value to read, because
// the node is not working or the property is not set, and callers fall back to their default; any
// other failure throws.
bool Device::ReadProperty(DWORD property, std::vector<BYTE>& bytes) {
    auto& binding = SetupApiBinding::Instance();
    if (!binding.IsDevNodeWorking(m_devInst)) return false;
    DWORD required = 0;
    DWORD type = 0;
    if (!binding.GetDeviceRegistryProperty(m_deviceInfoSet, &m_deviceInfoData, property, &type, nullptr, 0,
                                           &required)) {
        const DWORD error = GetLastError();
        if (error == ERROR_INVALID_DATA) return false;
        if (error != ERROR_INSUFFICIENT_BUFFER) throw DeviceError("cannot read a device property");
    }
    bytes.assign(required, 0);
    if (!binding.GetDeviceRegistryProperty(m_deviceInfoSet, &m_deviceInfoData, property, &type, bytes.data(), required,
                                           nullptr)) {
        // The property may have gone since its size was asked, which counts as absent and not as
        // an error.
        if (GetLastError() == ERROR_INVALID_DATA) return false;
        throw DeviceError("cannot read a device property");
    }
    return true;
}

std::wstring Device::GetRegistryProperty(DWORD property, const std::wstring& defaultText) {
    std::vector<BYTE> bytes;
    return ReadProperty(property, bytes) ? firstText(bytes) : defaultText;
}

// A value shorter than four bytes counts as absent; of a longer one only the first four bytes are
// used.
DWORD Device::GetRegistryPropertyDword(DWORD property, DWORD defaultValue) {
    std::vector<BYTE> bytes;
    if (!ReadProperty(property, bytes) || bytes.size() < 4) return defaultValue;
    DWORD value = 0;
    std::memcpy(&value, bytes.data(), 4);
    return value;
}

std::wstring Device::GetDeviceInstanceId(const std::wstring& defaultText) {
    auto& binding = SetupApiBinding::Instance();
    DWORD required = 0;
    if (!binding.GetDeviceInstanceId(m_deviceInfoSet, &m_deviceInfoData, nullptr, 0, &required)) {
        const DWORD error = GetLastError();
        if (error == ERROR_INVALID_DATA) return defaultText;
        if (error != ERROR_INSUFFICIENT_BUFFER) throw DeviceError("cannot read the instance id");
    }
    // The extra character is not announced to the call, so the text ends in a null whatever is
    // written: for 20 characters the buffer holds 21.
    std::vector<wchar_t> buffer(required + 1, L'\0');
    if (!binding.GetDeviceInstanceId(m_deviceInfoSet, &m_deviceInfoData, buffer.data(), required, nullptr)) {
        if (GetLastError() == ERROR_INVALID_DATA) return defaultText;
        throw DeviceError("cannot read the instance id");
    }
    return buffer.data();
}

// Zero stands for "not read yet", so a device that reports no capabilities is asked again on each
// call.
DWORD Device::GetCapabilities() {
    if (m_capabilities == 0) m_capabilities = GetRegistryPropertyDword(SPDRP_CAPABILITIES, 0);
    return m_capabilities;
}

int Device::GetDeviceType() const { return m_owner->GetDeviceType(); }

// Creates the parent on first use and keeps it; the caller gets a borrowed pointer. Null means
// that the node has no parent or that it could not be opened, and the next call tries again. The
// lock keeps two threads from creating it twice.
Device* Device::Parent() {
    std::lock_guard lock(m_parentMutex);
    if (!m_parent) {
        auto& binding = SetupApiBinding::Instance();
        DEVINST parent = 0;
        if (binding.GetParent && binding.GetParent(&parent, m_devInst, 0) == CR_SUCCESS) {
            try {
                m_parent = std::make_unique<Device>(m_owner, parent, L"");
            } catch (const DeviceError&) {
                m_parent.reset();
            }
        }
    }
    return m_parent.get();
}

// Climbs until an enumerator is exactly USB: a disk under USBSTOR does not match itself, but its
// parent under USB does. The top node, having no parent, answers false without being looked at.
bool Device::IsUsb() {
    Device* parent = Parent();
    if (!parent) return false;
    if (devicetext::equalNoCase(enumerator.Get(), L"USB")) return true;
    return parent->IsUsb();
}

// The nearest device with the enumerator USB decides, not this one. Its instance id must contain
// one of the owner's filters, in any case: vid_1234 accepts USB\VID_1234&PID_5678\6. Without
// filters every USB device passes; a device with no USB ancestor never does.
bool Device::ValidateId() {
    Device* parent = Parent();
    if (!parent) return false;
    if (!devicetext::equalNoCase(enumerator.Get(), L"USB")) return parent->ValidateId();
    const auto& filters = m_owner->GetUsbIds();
    if (filters.empty()) return true;
    const std::wstring id = devicetext::upper(deviceInstanceID.Get());
    for (const auto& filter : filters) {
        if (id.find(devicetext::upper(filter)) != std::wstring::npos) return true;
    }
    return false;
}

Device* Device::UsbDevice() {
    Device* parent = Parent();
    if (!parent) return nullptr;
    if (devicetext::equalNoCase(enumerator.Get(), L"USB")) return this;
    return parent->UsbDevice();
}

// Holds at most one device: this one if it is removable, otherwise the nearest removable ancestor,
// copied from the parent's list. An empty result is not remembered, so the climb is repeated on
// the next call.
std::vector<Device*>& Device::RemovableDevices() {
    if (m_removableDevices.empty()) {
        if (GetCapabilities() & CM_DEVCAP_REMOVABLE) {
            m_removableDevices.push_back(this);
        } else if (Device* parent = Parent()) {
            m_removableDevices = parent->RemovableDevices();
        }
    }
    return m_removableDevices;
}

// Gives 0 for the same USB device, 1 for different ones and -1 when either is not on USB. Since
// usbPath belongs to the USB ancestor, two functions of one USB device compare as equal.
int Device::Compare(Device* other) {
    if (!other) throw DeviceError("no device to compare with");
    if (!IsUsb() || !other->IsUsb()) return -1;
    return devicetext::equalNoCase(usbPath.Get(), other->usbPath.Get()) ? 0 : 1;
}

bool Device::ReadAllProperties(bool eject) {
    path.Get();
    usbPath.Get();
    deviceInstanceID.Get();
    classStr.Get();
    classGuid.Get();
    classDesc.Get();
    classIconIndex.Get();
    description.Get();
    friendlyName.Get();
    driver.Get();
    GetDeviceInstanceId(L"");
    enumerator.Get();
    hubIndex.Get();
    GetCapabilities();
    IsUsb();
    ValidateId();
    // Ancestors are read with `false`, so only the device the call began with starts an ejection.
    if (Device* parent = Parent()) parent->ReadAllProperties(false);
    RemovableDevices();
    if (eject) {
        Eject(false);
        Eject(true);
    }
    Compare(this);
    return true;
}

// Ejects what RemovableDevices names and stops at the first refusal, returning its code. With
// nothing removable in the chain the loop does not run and the result is CR_SUCCESS.
CONFIGRET Device::Eject(bool letSystemShowVeto) {
    auto& binding = SetupApiBinding::Instance();
    for (Device* device : RemovableDevices()) {
        CONFIGRET result;
        if (letSystemShowVeto) {
            // Without veto buffers Windows tells the user itself why an ejection was refused; with
            // them, as below, it stays silent and hands the reason back.
            result = binding.RequestDeviceEject(device->GetDevInst(), nullptr, nullptr, 0);
        } else {
            PNP_VETO_TYPE vetoType = 0;
            std::wstring vetoName;
            result = binding.RequestDeviceEject(device->GetDevInst(), &vetoType, &vetoName, 1024);
        }
        if (result != CR_SUCCESS) return result;
    }
    return CR_SUCCESS;
}

// A device without commands of its own answers these with an error code, not an exception.
DWORD Device::SendCommand(api::QsApi&, BYTE*) { return ERROR_CALL_NOT_IMPLEMENTED; }
DWORD Device::ResetChip() { return ERROR_CALL_NOT_IMPLEMENTED; }
DWORD Device::ResetToRecovery() { return ERROR_CALL_NOT_IMPLEMENTED; }
DWORD Device::OldResetToRecovery() { return ERROR_CALL_NOT_IMPLEMENTED; }

std::int32_t Device::GetHubIndexByVidPid(std::uint16_t vendorId, std::uint16_t productId) {
    const std::int32_t found = FindHubPort(true, vendorId, productId);
    // A search without a result leaves the stored port as it was.
    if (found != 0) hubIndex.Set(found);
    return found;
}

// Returns the hub port, counted from 1, whose driver key equals that of the USB device, or 0 if
// there is none. With byVidPid a port must match the ids as well, and a port that cannot be
// queried is logged and skipped; without it, the first failing query ends the search.
std::int32_t Device::FindHubPort(bool byVidPid, std::uint16_t vendorId, std::uint16_t productId) {
    const std::wstring hubPath = hub.Get();
    if (hubPath.empty()) return 0;
    Device* usb = UsbDevice();
    const std::wstring usbDriver = usb ? usb->driver.Get() : std::wstring();
    // Access 0 is enough for control requests; the hub is neither read nor written.
    HANDLE handle = CreateFileW(hubPath.c_str(), 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return 0;
    std::int32_t result = 0;
    std::vector<BYTE> node(usbrecord::nodeInformationSize, 0);
    DWORD done = 0;
    if (DeviceIoControl(handle, IOCTL_USB_GET_NODE_INFORMATION, node.data(), static_cast<DWORD>(node.size()),
                        node.data(), static_cast<DWORD>(node.size()), &done, nullptr)) {
        const int ports = node[usbrecord::nodePortCount];
        for (int port = 1; port <= ports && result == 0; ++port) {
            std::vector<BYTE> connection(usbrecord::connectionSize, 0);
            // The request names its port in the first four bytes, and the answer comes back in the
            // same buffer.
            std::memcpy(connection.data(), &port, 4);
            if (!DeviceIoControl(handle, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX, connection.data(),
                                 static_cast<DWORD>(connection.size()), connection.data(),
                                 static_cast<DWORD>(connection.size()), &done, nullptr)) {
                if (!byVidPid) break;
                devicelog::PostLine(platform::kernel::formatW(
                    L"hubIndex::getmsc() index %d GetErrorCode %d for IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX\r\n",
                    port, static_cast<int>(GetLastError())));
                continue;
            }
            DWORD status = 0;
            std::memcpy(&status, connection.data() + usbrecord::connectionStatus, 4);
            // 1 is DeviceConnected; other ports have no working device whose driver key could be
            // compared.
            if (status != 1) continue;
            if (byVidPid) {
                // The ids are stored low byte first: 34 12 gives 0x1234.
                const std::uint16_t vid = static_cast<std::uint16_t>(connection[usbrecord::connectionVendorId] |
                                                                     (connection[usbrecord::connectionVendorId + 1] << 8));
                const std::uint16_t pid = static_cast<std::uint16_t>(connection[usbrecord::connectionProductId] |
                                                                     (connection[usbrecord::connectionProductId + 1] << 8));
                if (vid != vendorId || pid != productId) continue;
            }
            std::vector<BYTE> key(usbrecord::driverKeySize, 0);
            std::memcpy(key.data(), &port, 4);
            if (!DeviceIoControl(handle, IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME, key.data(),
                                 static_cast<DWORD>(key.size()), key.data(), static_cast<DWORD>(key.size()), &done,
                                 nullptr)) {
                if (!byVidPid) break;
                devicelog::PostLine(platform::kernel::formatW(
                    L"hubIndex::getmsc() index %d GetErrorCode %d for IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME\r\n",
                    port, static_cast<int>(GetLastError())));
                continue;
            }
            // The buffer was filled with zeros, so a key shorter than the record ends at a null,
            // where the next line cuts it.
            std::wstring portKey(reinterpret_cast<const wchar_t*>(key.data() + usbrecord::driverKeyText),
                                 (key.size() - usbrecord::driverKeyText) / sizeof(wchar_t));
            portKey = portKey.substr(0, portKey.find(L'\0'));
            // A port number other than 0 also ends the loop. If ports 1 and 3 are connected and
            // only the key of port 3 matches, the result is 3.
            if (devicetext::equalNoCase(portKey, usbDriver)) result = port;
        }
    }
    // The loop is left by break or by its condition, never by return, so the handle is closed
    // whether or not a port was found.
    CloseHandle(handle);
    return result;
}

// The handle is the address of the stored copy, so registering one functor twice gives two
// handles, each to be removed on its own.
Device::ListenerHandle Device::Register(const NotifyFunctor& functor) {
    auto stored = std::make_shared<NotifyFunctor>(functor);
    ListenerHandle handle = stored.get();
    m_listeners[handle] = std::move(stored);
    return handle;
}

// A null handle removes all listeners. The result tells whether anything was removed.
bool Device::Unregister(ListenerHandle handle) {
    if (!handle) {
        const bool any = !m_listeners.empty();
        m_listeners.clear();
        return any;
    }
    return m_listeners.erase(handle) > 0;
}

void Device::Notify(const NotifyStruct& record) {
    // A listener may unregister itself: the pass works on a copy that keeps every functor alive.
    const auto listeners = m_listeners;
    // A listener removed during the pass still receives this record; one added during it receives
    // only later ones.
    for (const auto& [handle, functor] : listeners) (*functor)(record);
}
