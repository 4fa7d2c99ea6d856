#pragma once
// One node of the system's device tree as the tool sees it: a USB device, hub, host controller,
// disk, volume, a chip in its ROM or recovery state, a HID device. A device belongs to one device
// class, which builds it when the system reports it and destroys it when it goes. Its setup
// properties are named values read on first use; it knows its parent node and the USB device
// above it, whether it belongs to the tool (its id matches the class's filters), and offers the
// command entry points the device kinds override.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/desktop/SetupApi.h"
#include "tool/devices/ComputedProperty.h"
#include "tool/devices/LokiFunctor.h"

namespace api {
class QsApi;
}

class DeviceClass;

// Devices are held shared (their class's lists, the ports that show them, whoever talks to them);
// a device can hand out references to what it owns that keep it alive (a hub, its ports).
class Device : public property::Property, public std::enable_shared_from_this<Device> {
public:
    // One progress report of a device operation, handed to listeners during the call only.
    struct NotifyStruct {
        NotifyStruct(std::wstring text, std::int32_t direction, std::int32_t maximum)
            : direction(direction), maximum(maximum), text(std::move(text)) {}

        void SetText(std::wstring newText) { text = std::move(newText); }

        // False in the last report of an operation.
        bool inProgress = true;
        // 1 data from the device; 2 data to the device or none; 0 a record that only collects a
        // send's failure.
        std::int32_t direction;
        std::int32_t position = 0;
        // The position that means complete; 0 when unknown.
        std::int32_t maximum;
        std::int32_t error = 0;
        std::wstring text;
    };

    using NotifyFunctor = Loki::Functor<void, LOKI_TYPELIST_1(const NotifyStruct&)>;
    using ListenerHandle = const void*;

    // Throws DeviceError when the owner is null or the device cannot be opened in a device
    // information set.
    Device(DeviceClass* owner, DEVINST devInst, const std::wstring& path);
    ~Device() override;

    // "\DosDevices", "\??" and "\\?" become "\\." (each replaced everywhere, in that order).
    static std::wstring NormalizePath(std::wstring path);

    virtual bool IsUsb();
    virtual bool ValidateId();
    virtual Device* UsbDevice();
    virtual std::vector<Device*>& RemovableDevices();
    // Throws DeviceError for a null device.
    virtual int Compare(Device* other);
    virtual void InitProperties();
    virtual bool ReadAllProperties(bool eject);
    // The base kinds carry no commands: 120.
    virtual DWORD SendCommand(api::QsApi& command, BYTE* scsiStatus = nullptr);
    virtual DWORD ResetChip();
    virtual DWORD ResetToRecovery();
    virtual DWORD OldResetToRecovery();

    std::wstring GetRegistryProperty(DWORD property, const std::wstring& defaultText);
    DWORD GetRegistryPropertyDword(DWORD property, DWORD defaultValue);
    std::wstring GetDeviceInstanceId(const std::wstring& defaultText);
    DEVINST GetDevInst() const { return m_devInst; }
    DWORD GetCapabilities();
    int GetDeviceType() const;
    DeviceClass* GetOwner() const { return m_owner; }
    // The hub port among the ports whose device has this vendor and product id.
    std::int32_t GetHubIndexByVidPid(std::uint16_t vendorId, std::uint16_t productId);
    std::int32_t GetHubIndex() { return hubIndex.Get(); }

    Device* Parent();
    // Ejects every removable device above; the first failing request's result, 0 when all went.
    CONFIGRET Eject(bool letSystemShowVeto);

    ListenerHandle Register(const NotifyFunctor& functor);
    bool Unregister(ListenerHandle handle);
    void Notify(const NotifyStruct& record);

    property::ComputedString path;
    property::ComputedString usbPath;
    property::ComputedString classStr;
    property::ComputedGuid classGuid;
    property::ComputedString description;
    property::ComputedString friendlyName;
    property::ComputedString driver;
    property::ComputedString deviceInstanceID;
    property::ComputedString enumerator;
    property::ComputedString classDesc;
    property::ComputedInt32 classIconIndex{-1};
    property::ComputedString hub;
    property::ComputedInt32 hubIndex{0};

protected:
    DeviceClass* m_owner;

private:
    void Clear();
    void OpenDeviceInfo();
    std::int32_t FindHubPort(bool byVidPid, std::uint16_t vendorId, std::uint16_t productId);
    // The registry value's bytes, or false for the default (node problem, value missing).
    bool ReadProperty(DWORD property, std::vector<BYTE>& bytes);

    std::map<ListenerHandle, std::shared_ptr<NotifyFunctor>> m_listeners;
    std::unique_ptr<Device> m_parent;
    // The parent is built on first use, by whichever thread asks first.
    std::mutex m_parentMutex;
    DWORD m_capabilities = 0;
    DEVINST m_devInst;
    HDEVINFO m_deviceInfoSet = INVALID_DEVINFO_HANDLE;
    SP_DEVINFO_DATA m_deviceInfoData{};
    std::vector<Device*> m_removableDevices;
};
