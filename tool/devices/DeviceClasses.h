#pragma once
// The device classes of USB devices, HID devices, ROM devices and recovery devices. The volume
// and disk classes are in VolumeDeviceClass.h, controllers and hubs in UsbHubMgr.h.

#include "tool/devices/DeviceClass.h"

// Devices in recovery mode, behind the recovery driver's setup class (type 0).
class RecoveryDeviceClass : public DeviceClass {
public:
    RecoveryDeviceClass();
    Device* CreateDevice(const SP_DEVINFO_DATA& data, const std::wstring& path) override;
    std::wstring GetClassName() const override { return L"RecoveryDeviceClass"; }
};

// HID devices of the chip's recovery protocol (type 3).
class HidDeviceClass : public DeviceClass {
public:
    HidDeviceClass();
    Device* CreateDevice(const SP_DEVINFO_DATA& data, const std::wstring& path) override;
    std::wstring GetClassName() const override { return L"HidDeviceClass"; }

protected:
    HidDeviceClass(const wchar_t* enumerator, int type);
    std::wstring FormatUsbId(std::uint16_t vendorId, std::uint16_t productId) const override;
    std::wstring FormatUsbId(const wchar_t* vendorId, const wchar_t* productId, const wchar_t* instance) const override;
};

// Chip ROM devices seen as HID (type 4).
class KtHidDeviceClass : public HidDeviceClass {
public:
    KtHidDeviceClass();
    Device* CreateDevice(const SP_DEVINFO_DATA& data, const std::wstring& path) override;
    std::wstring GetClassName() const override { return L"KtHidDeviceClass"; }
};

// Chip ROM devices on the bulk-pipe driver (type 5). Found by the USB device's path prefix, since
// the bulk-pipe interface and the USB device interface of one chip differ only in their class.
class KtRomDeviceClass : public DeviceClass {
public:
    KtRomDeviceClass();
    Device* CreateDevice(const SP_DEVINFO_DATA& data, const std::wstring& path) override;
    std::wstring GetClassName() const override { return L"KtRomDeviceClass"; }

protected:
    std::wstring FindKey(const std::wstring& path) const override;
    bool Matches(Device& device, const std::wstring& key) override;
    bool MayMatch(const std::wstring& enumeratedPath, DEVINST node, const std::wstring& key) const override;
};

// USB devices of one configured vendor and product (type 8).
class CustomerDeviceClass : public DeviceClass {
public:
    CustomerDeviceClass();
    Device* CreateDevice(const SP_DEVINFO_DATA& data, const std::wstring& path) override;
    std::wstring GetClassName() const override { return L"CustomerDeviceClass"; }

protected:
    std::wstring FormatUsbId(const wchar_t* vendorId, const wchar_t* productId, const wchar_t* instance) const override;
};
