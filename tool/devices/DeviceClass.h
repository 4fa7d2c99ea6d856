#pragma once
// The set of present devices of one kind: the devices behind one device interface class, or of
// one setup class (or enumerator). A class enumerates them through the setup services, builds one
// device object per accepted device, finds them again by the path a broadcast names, and lets go
// of a device's object as soon as the device goes: the object lives on only with those who still
// hold it, and a chip that comes back gets a new one. Kept by the class, the objects of departed
// devices (a volume with its transfer buffer) would pile up with every chip a day sees.
//
// Devices are shared: the lists hold one reference each, and whoever uses a device on another
// thread (an operation's worker, a panel, a volume and its disk) holds one of its own for as long
// as it uses it. A refresh or a re-enumeration drops the lists' references only, so a device never
// goes while someone still talks to it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/desktop/SetupApi.h"
#include "tool/devices/ComputedProperty.h"
#include "tool/devices/Device.h"
#include "tool/devices/DeviceText.h"
#include "tool/devices/UsbIdFilters.h"
#include "tool/devices/api/UsbIds.h"

using DeviceList = std::vector<std::shared_ptr<Device>>;

class DeviceClass : public property::Property {
public:
    // What a device-manager listener receives.
    struct NotifyStruct {
        std::shared_ptr<Device> device;
        int type = 0;
        std::wstring hub;
        int hubIndex = 0;
        int event = 0;
    };

    // Where FindDevice looks, and what it does with a device found.
    enum Where { currentList = 1, enumeration = 2 };
    enum Action { none = 0, add = 1, remove = 2 };

    DeviceClass(const GUID* interfaceGuid, const GUID* classGuid, const wchar_t* enumerator, int deviceType);
    ~DeviceClass() override;

    virtual int GetDeviceType() const { return m_deviceType; }
    virtual HDEVINFO Open();
    virtual std::shared_ptr<Device> FindDevice(const std::wstring& path, int where, int action);
    // A new device object (the caller owns it), or null when the device is not taken.
    virtual Device* CreateDevice(const SP_DEVINFO_DATA& data, const std::wstring& path);
    // Copies of the list: other threads read it while the manager changes it.
    virtual DeviceList Devices();
    // Enumerates again. A device still present keeps its object (other threads may hold it);
    // the class lets go of the object of one that went, or that a changed filter no longer passes.
    virtual DeviceList Refresh();
    virtual std::size_t AddUsbId(const wchar_t* vendorId, const wchar_t* productId, const wchar_t* instance);
    virtual std::size_t AddUsbId(std::uint16_t vendorId, std::uint16_t productId);
    virtual NotifyStruct AddDevice(const std::wstring& path);
    virtual NotifyStruct RemoveDevice(const std::wstring& path);
    virtual std::wstring GetClassName() const = 0;

    std::size_t ClearUsbIds();
    // Set by an update operation on the window thread, read on the manager's: the pair is one
    // value, never half old and half new.
    void SetVidPid(std::uint16_t vendorId, std::uint16_t productId);
    usbids::UsbId GetVidPid() const { return m_vidPid.load(); }
    // 0, 259 at the end of the set, or the failure's code.
    DWORD EnumInterface(DWORD index, std::wstring& path, SP_DEVINFO_DATA& data);
    SP_CLASSIMAGELIST_DATA* GetImageList();
    DWORD AttachToHubPort(const std::wstring& hubPath, int port);
    // Clears the port of a device that left. Port 0 (the device's port was never found) clears
    // only the hub's ports that still show the device's USB device, not every port: the others
    // hold devices that are still there.
    DWORD DetachFromHubPort(const std::wstring& hubPath, int port, Device* leaving);

    // A copy: other threads add filters while the manager's thread reads them.
    std::vector<std::wstring> GetUsbIds() const { return m_usbIds.Copy(); }
    // Guards moves between the lists (and the appends of a finding enumeration).
    std::recursive_mutex& GetMutex() { return m_mutex; }
    // A copy of the current list, taken under the mutex.
    DeviceList Snapshot();

    property::ComputedString classDesc;
    property::ComputedInt32 classIconIndex{-1};

protected:
    // Formats of the filter texts; classes with their own forms override them.
    virtual std::wstring FormatUsbId(std::uint16_t vendorId, std::uint16_t productId) const;
    virtual std::wstring FormatUsbId(const wchar_t* vendorId, const wchar_t* productId, const wchar_t* instance) const;
    // The key FindDevice compares: the USB device's instance id named by a path.
    virtual std::wstring FindKey(const std::wstring& path) const;
    virtual bool Matches(Device& device, const std::wstring& key);
    // In a fresh enumeration: whether an enumerated device (its path and its node) can match,
    // asked before its object is built, so that finding one device builds and opens no other.
    // The base: the node is the USB device the key names, or lies below it.
    virtual bool MayMatch(const std::wstring& enumeratedPath, DEVINST node, const std::wstring& key) const;
    // Builds the class's device object; null (nothing thrown) when construction fails.
    template <class DeviceKind>
    std::unique_ptr<Device> Build(const SP_DEVINFO_DATA& data, const std::wstring& path) {
        try {
            return std::make_unique<DeviceKind>(this, data.DevInst, path);
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    // The path filters of the HID, ROM-as-HID, customer and recovery classes.
    template <class DeviceKind>
    std::unique_ptr<Device> BuildFiltered(const SP_DEVINFO_DATA& data, const std::wstring& path);
    // Lets go of the object of a device that left: no port shows it any more, and it goes with
    // the last of its other holders. Call it without holding the class's mutex (the ports' locks
    // come after the hub class's).
    void Discard(const std::shared_ptr<Device>& device);
    // The base screening: a USB device must pass ValidateId.
    static std::unique_ptr<Device> Screen(std::unique_ptr<Device> device);

    UsbIdFilters m_usbIds;
    int m_deviceType;
    DeviceList m_devices;
    HDEVINFO m_deviceInfoSet = INVALID_DEVINFO_HANDLE;
    property::GuidProperty m_interfaceGuid;
    property::GuidProperty m_classGuid;
    property::StringProperty m_enumerator;
    SP_CLASSIMAGELIST_DATA m_imageList{};
    std::recursive_mutex m_mutex;
    std::atomic<usbids::UsbId> m_vidPid{usbids::UsbId{0, 0}};
    static_assert(alignof(usbids::UsbId) == sizeof(usbids::UsbId), "the pair must be one lock-free atomic word");

    // Held while the class's device information set is opened and walked: any thread may
    // enumerate (a volume looks for its disk on the thread that asks).
    std::recursive_mutex m_enumerationMutex;

private:
    bool IsInterfaceClass() const { return *m_interfaceGuid.Get() != GUID_NULL; }
    // Enumerates into the list; an object of `previous` for the same device node and path is
    // kept instead of built again. Call it with the enumeration mutex held.
    void Enumerate(DeviceList& previous);
    // The filters the list was last enumerated with.
    std::vector<std::wstring> m_listedIds;
};

template <class DeviceKind>
std::unique_ptr<Device> DeviceClass::BuildFiltered(const SP_DEVINFO_DATA& data, const std::wstring& path) {
    const std::vector<std::wstring> filters = m_usbIds.Copy();
    if (filters.empty()) return Build<DeviceKind>(data, path);
    const std::wstring upperPath = devicetext::upper(path);
    for (const auto& filter : filters) {
        const std::wstring upperFilter = devicetext::upper(filter);
        if (path.empty()) {
            auto device = Build<DeviceKind>(data, path);
            if (device && devicetext::upper(device->path.Get()).find(upperFilter) != std::wstring::npos) return device;
        } else if (upperPath.find(upperFilter) != std::wstring::npos) {
            return Build<DeviceKind>(data, path);
        }
    }
    return nullptr;
}
