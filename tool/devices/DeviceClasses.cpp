/*
 * Defines the concrete device classes by choosing what the base enumerates, which path filters
 * apply and which device kind is built. The constructors hand the GUIDs to the base and, for some
 * classes, add filters for known USB ids. CreateDevice then builds directly or through
 * BuildFiltered, without the base's Screen step. Classes whose paths look different also override
 * the filter texts or the matching used by FindDevice.
 */
#include "tool/devices/DeviceClasses.h"

#include "platform/desktop/DeviceGuids.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/Threads.h"
#include "tool/devices/DeviceKinds.h"
#include "tool/devices/DeviceText.h"
#include "tool/devices/api/UsbIds.h"

using platform::kernel::formatW;

namespace {

// For ids 0x12ab and 0x34 this gives hid#vid_12ab&pid_0034, the same form as
// HidDeviceClass::FormatUsbId.
std::wstring hidFilter(const usbids::UsbId& id) {
    return formatW(L"%ls#vid_%04x&pid_%04x", L"hid", id.vendorId, id.productId);
}

}  // namespace

// With only a setup class GUID, enumeration yields no paths, so BuildFiltered has to build each
// device and test the path the object reports.
RecoveryDeviceClass::RecoveryDeviceClass() : DeviceClass(nullptr, &GUID_DEVCLASS_RECOVERY, nullptr, 0) {}

// The wait applies to newly built devices only and runs on the enumerating thread with the
// enumeration mutex held; a device kept by Refresh skips it.
Device* RecoveryDeviceClass::CreateDevice(const SP_DEVINFO_DATA& data, const std::wstring& path) {
    auto device = BuildFiltered<RecoveryDeviceKind>(data, path);
    // The recovery driver needs its moment before the device takes requests.
    if (device) Sleep(1000);
    return device.release();
}

HidDeviceClass::HidDeviceClass() : HidDeviceClass(L"HID", 3) {
    for (const auto& id : usbids::hidRecovery) m_usbIds.Add(hidFilter(id));
}

// Open prefers the interface GUID, so the enumerator name does not narrow the search. The HID
// classes walk the same interfaces and differ by their filters and device kinds.
HidDeviceClass::HidDeviceClass(const wchar_t* enumerator, int type)
    : DeviceClass(&GUID_DEVINTERFACE_HID, &GUID_DEVCLASS_HIDCLASS, enumerator, type) {}

Device* HidDeviceClass::CreateDevice(const SP_DEVINFO_DATA& data, const std::wstring& path) {
    return BuildFiltered<HidDeviceKind>(data, path).release();
}

std::wstring HidDeviceClass::FormatUsbId(std::uint16_t vendorId, std::uint16_t productId) const {
    return formatW(L"hid#vid_%04x&pid_%04x", vendorId, productId);
}

// Unlike the base form, all separators stay even when a part is null, so a useful filter needs all
// three parts.
std::wstring HidDeviceClass::FormatUsbId(const wchar_t* vendorId, const wchar_t* productId, const wchar_t* instance) const {
    return formatW(L"hid#vid_%ls&pid_%ls#%ls", vendorId ? vendorId : L"", productId ? productId : L"",
                   instance ? instance : L"");
}

KtHidDeviceClass::KtHidDeviceClass() : HidDeviceClass(L"KTHID", 4) {
    for (const auto& id : usbids::romHid) m_usbIds.Add(hidFilter(id));
}

Device* KtHidDeviceClass::CreateDevice(const SP_DEVINFO_DATA& data, const std::wstring& path) {
    return BuildFiltered<KtHidDeviceKind>(data, path).release();
}

KtRomDeviceClass::KtRomDeviceClass() : DeviceClass(&GUID_DEVINTERFACE_BULK_PIPES, nullptr, nullptr, 5) {}

// The USB id filters are not consulted here: each device behind the interface is taken if its
// object can be built.
Device* KtRomDeviceClass::CreateDevice(const SP_DEVINFO_DATA& data, const std::wstring& path) {
    return Build<KtRomDeviceKind>(data, path).release();
}

// The broadcast names the USB device interface, while this class lists another interface of the
// same device. Removing the GUID leaves the leading part of the path that both share.
std::wstring KtRomDeviceClass::FindKey(const std::wstring& path) const {
    std::wstring key = devicetext::upper(path);
    const std::wstring guid = devicetext::upper(platform::desktop::guidText(GUID_DEVINTERFACE_USB_DEVICE));
    for (auto at = key.find(guid); at != std::wstring::npos; at = key.find(guid)) key.erase(at, guid.size());
    return key;
}

// Compares only as many characters as the key has, because the GUID that follows differs.
bool KtRomDeviceClass::Matches(Device& device, const std::wstring& key) {
    if (!device.IsUsb()) return false;
    return devicetext::equalNoCase(device.usbPath.Get().substr(0, key.size()), key);
}

bool KtRomDeviceClass::MayMatch(const std::wstring& enumeratedPath, DEVINST, const std::wstring& key) const {
    return enumeratedPath.size() > 4 && devicetext::equalNoCase(enumeratedPath.substr(4).substr(0, key.size()), key);
}

CustomerDeviceClass::CustomerDeviceClass() : DeviceClass(&GUID_DEVINTERFACE_USB_DEVICE, nullptr, nullptr, 8) {
    // The qualified call selects the base's numeric form, vid_12ab&pid_34cd, which has no usb# in
    // front.
    m_usbIds.Add(DeviceClass::FormatUsbId(usbids::finished.vendorId, usbids::finished.productId));
}

Device* CustomerDeviceClass::CreateDevice(const SP_DEVINFO_DATA& data, const std::wstring& path) {
    return BuildFiltered<Device>(data, path).release();
}

// Gives usb#vid_12ab&pid_34cd#5 for the parts 12ab, 34cd and 5, as they stand in a device path.
std::wstring CustomerDeviceClass::FormatUsbId(const wchar_t* vendorId, const wchar_t* productId,
                                              const wchar_t* instance) const {
    return formatW(L"usb#vid_%ls&pid_%ls#%ls", vendorId ? vendorId : L"", productId ? productId : L"",
                   instance ? instance : L"");
}
