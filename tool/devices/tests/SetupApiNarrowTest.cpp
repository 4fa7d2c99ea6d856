// Outside the NT family the binding calls the narrow entry points and converts: what callers see
// is the same as on the NT family.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/DeviceGuids.h"
#include "platform/desktop/OsVersion.h"
#include "platform/desktop/SystemLibraries.h"
#include "platform/kernel/LastError.h"
#include "tool/devices/SetupApiBinding.h"
#include "tool/devices/tests/UpdaterWorld.h"

namespace {

using platform::desktop::OsVersionScope;

// Takes the default version record and overwrites the platform id and version number, so the other
// fields keep their usual values. VER_PLATFORM_WIN32_WINDOWS marks the Windows 95/98/Me line, and
// 4.90 is the version of Windows Me.
OSVERSIONINFOEXW olderFamily() {
    OSVERSIONINFOEXW record = platform::desktop::defaultOsVersion();
    record.dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
    record.dwMajorVersion = 4;
    record.dwMinorVersion = 90;
    return record;
}

// The version override lasts only while the binding is constructed. Callers use the returned
// object after the scope has ended, so these tests rely on a binding settling its family when it
// is built, not at each call.
template <class Binding>
std::unique_ptr<Binding> builtOnOlderFamily() {
    OsVersionScope scope(olderFamily());
    return std::make_unique<Binding>();
}

// What the callers read of every USB device through one binding, in enumeration order.
std::vector<std::wstring> seenThrough(const SetupApiBinding& binding) {
    // Each device adds six texts in a fixed order: interface path, instance id, driver key,
    // enumerator, device id, class description. The tests index into this order.
    std::vector<std::wstring> seen;
    HDEVINFO set = binding.GetClassDevs(&GUID_DEVINTERFACE_USB_DEVICE, nullptr, nullptr,
                                        DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    // ASSERT macros return void and cannot be used in a function that returns a value, so failures
    // are only recorded here and the walk goes on.
    EXPECT_NE(set, INVALID_DEVINFO_HANDLE);
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA itf{};
        // SetupAPI takes the structure's version from cbSize, so it has to be set before the call.
        itf.cbSize = SP_DEVICE_INTERFACE_DATA_SIZE;
        if (!binding.EnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_USB_DEVICE, index, &itf)) break;

        DWORD required = 0;
        // The first call has no buffer: it must fail, but it reports the needed size in bytes, and
        // the second call gets a buffer of exactly that size.
        EXPECT_FALSE(binding.GetDeviceInterfaceDetail(set, &itf, nullptr, 0, &required, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        std::vector<BYTE> record(required, 0);
        auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(record.data());
        // cbSize is the size of the fixed structure, not of the allocated record; the record's
        // full length goes in as a separate argument.
        detail->cbSize = SP_DEVICE_INTERFACE_DETAIL_DATA_W_SIZE;
        SP_DEVINFO_DATA device{};
        device.cbSize = SP_DEVINFO_DATA_SIZE;
        EXPECT_TRUE(binding.GetDeviceInterfaceDetail(set, &itf, detail, required, nullptr, &device));
        seen.push_back(detail->DevicePath);

        // This size counts characters including the terminator, hence a wchar_t buffer; the
        // registry properties below count bytes.
        EXPECT_FALSE(binding.GetDeviceInstanceId(set, &device, nullptr, 0, &required));
        std::vector<wchar_t> id(required, L'\0');
        EXPECT_TRUE(binding.GetDeviceInstanceId(set, &device, id.data(), required, nullptr));
        seen.push_back(id.data());

        DWORD type = 0;
        EXPECT_FALSE(binding.GetDeviceRegistryProperty(set, &device, SPDRP_DRIVER, &type, nullptr, 0, &required));
        std::vector<BYTE> driver(required, 0);
        EXPECT_TRUE(binding.GetDeviceRegistryProperty(set, &device, SPDRP_DRIVER, &type, driver.data(), required, nullptr));
        EXPECT_EQ(type, REG_SZ);
        seen.push_back(reinterpret_cast<const wchar_t*>(driver.data()));

        // length works both ways: the first call writes the needed bytes into it, the second reads
        // it as the buffer's capacity.
        ULONG length = 0;
        binding.GetDevNodeRegistryProperty(device.DevInst, CM_DRP_ENUMERATOR_NAME, &type, nullptr, &length, 0);
        std::vector<BYTE> enumerator(length, 0);
        EXPECT_EQ(binding.GetDevNodeRegistryProperty(device.DevInst, CM_DRP_ENUMERATOR_NAME, &type, enumerator.data(),
                                                     &length, 0),
                  CR_SUCCESS);
        seen.push_back(reinterpret_cast<const wchar_t*>(enumerator.data()));

        std::wstring deviceId;
        EXPECT_EQ(binding.GetDeviceId(device.DevInst, deviceId), CR_SUCCESS);
        seen.push_back(deviceId);

        EXPECT_FALSE(binding.GetClassDescription(&device.ClassGuid, nullptr, 0, &required));
        std::vector<wchar_t> description(required, L'\0');
        EXPECT_TRUE(binding.GetClassDescription(&device.ClassGuid, description.data(), required, nullptr));
        seen.push_back(description.data());
    }
    binding.DestroyDeviceInfoList(set);
    return seen;
}

class SetupApiNarrowPath : public ::testing::Test {
protected:
    SetupApiNarrowPath() {
        rig.plugUpdater(1);
        rig.plugUpdater(3);
        // Settling comes after both plugs because the tests enumerate at once, without waiting for
        // arrivals.
        rig.world->settle(std::chrono::seconds(10));
    }

    devicestest::UpdaterWorld rig;
};

TEST_F(SetupApiNarrowPath, CallersReadTheSameThroughEitherFamily) {
    auto narrow = builtOnOlderFamily<SetupApiBinding>();
    EXPECT_FALSE(narrow->IsNtFamily());
    EXPECT_TRUE(narrow->IsComplete());
    // Built with the override already gone, so it belongs to the NT family and serves as the
    // reference.
    SetupApiBinding wide;
    ASSERT_TRUE(wide.IsNtFamily());
    const auto throughWide = seenThrough(wide);
    // Fatal on a mismatch, since the checks below index the list: entry 1 is the first device's
    // instance id and entry 3 its enumerator.
    ASSERT_EQ(throughWide.size(), 12u) << "two USB devices, six texts each";
    EXPECT_EQ(throughWide[1].rfind(L"USB\\VID_", 0), 0u);
    EXPECT_EQ(throughWide[3], L"USB");
    EXPECT_EQ(seenThrough(*narrow), throughWide);
}

TEST_F(SetupApiNarrowPath, AnEnumeratorAndAnInstanceIdReachTheNarrowCalls) {
    auto narrow = builtOnOlderFamily<SetupApiBinding>();
    // Without a class GUID, DIGCF_ALLCLASSES is needed; the enumerator text alone narrows the set.
    HDEVINFO set = narrow->GetClassDevs(nullptr, L"USBSTOR", nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    ASSERT_NE(set, INVALID_DEVINFO_HANDLE);
    SP_DEVINFO_DATA disk{};
    disk.cbSize = SP_DEVINFO_DATA_SIZE;
    ASSERT_TRUE(narrow->EnumDeviceInfo(set, 0, &disk));
    std::wstring id;
    ASSERT_EQ(narrow->GetDeviceId(disk.DevInst, id), CR_SUCCESS);
    EXPECT_EQ(id.rfind(L"USBSTOR\\", 0), 0u);
    // A list that starts empty shows that the device found in it came from the instance id passed
    // to OpenDeviceInfo.
    HDEVINFO empty = narrow->CreateDeviceInfoList(nullptr, nullptr);
    SP_DEVINFO_DATA opened{};
    opened.cbSize = SP_DEVINFO_DATA_SIZE;
    EXPECT_TRUE(narrow->OpenDeviceInfo(empty, id.c_str(), nullptr, 0, &opened));
    EXPECT_EQ(opened.DevInst, disk.DevInst);
    narrow->DestroyDeviceInfoList(empty);
    narrow->DestroyDeviceInfoList(set);
}

TEST_F(SetupApiNarrowPath, AWideTextThatDoesNotFitFailsWithTheBufferCleared) {
    auto narrow = builtOnOlderFamily<SetupApiBinding>();
    HDEVINFO set = narrow->GetClassDevs(nullptr, L"USB", nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    SP_DEVINFO_DATA device{};
    device.cbSize = SP_DEVINFO_DATA_SIZE;
    ASSERT_TRUE(narrow->EnumDeviceInfo(set, 0, &device));
    // The enumerator "USB" fits narrow in 4 bytes, not wide.
    std::vector<BYTE> buffer(4, 0xAA);
    DWORD type = 0;
    ULONG length = 4;
    EXPECT_EQ(narrow->GetDevNodeRegistryProperty(device.DevInst, CM_DRP_ENUMERATOR_NAME, &type, buffer.data(), &length, 0),
              ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(buffer, std::vector<BYTE>(4, 0));
    // Filled again so that zeros left by the first call cannot satisfy the second check.
    buffer.assign(4, 0xAA);
    EXPECT_FALSE(narrow->GetDeviceRegistryProperty(set, &device, SPDRP_ENUMERATOR_NAME, &type, buffer.data(), 4, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(buffer, std::vector<BYTE>(4, 0));
    // Asked for the size, the narrow length comes back in wide bytes.
    ULONG asked = 0;
    narrow->GetDevNodeRegistryProperty(device.DevInst, CM_DRP_ENUMERATOR_NAME, &type, nullptr, &asked, 0);
    // Three letters and the terminator make 4 characters, which is 8 bytes where wchar_t takes
    // two.
    EXPECT_EQ(asked, 4 * sizeof(wchar_t));
    narrow->DestroyDeviceInfoList(set);
}

TEST_F(SetupApiNarrowPath, VolumeNamesAreTheSameThroughTheNarrowCall) {
    auto narrow = builtOnOlderFamily<Kernel32Binding>();
    EXPECT_TRUE(narrow->IsComplete());
    const std::wstring letters = rig.world->driveLetters(rig.root, 1);
    ASSERT_FALSE(letters.empty());
    // Volume mount points must end in a backslash, so a letter E becomes "E:\".
    const std::wstring mountPoint = letters.substr(0, 1) + L":\\";
    std::wstring throughNarrow = L"unchanged";
    std::wstring throughWide;
    ASSERT_TRUE(narrow->GetVolumeNameForMountPoint(mountPoint, throughNarrow));
    ASSERT_TRUE(Kernel32Binding().GetVolumeNameForMountPoint(mountPoint, throughWide));
    EXPECT_EQ(throughNarrow, throughWide);
    EXPECT_EQ(throughNarrow.rfind(L"\\\\?\\Volume{", 0), 0u);
    // The preset text shows that a failed lookup leaves the caller's string alone.
    std::wstring none = L"unchanged";
    EXPECT_FALSE(narrow->GetVolumeNameForMountPoint(L"Q:\\", none));
    EXPECT_EQ(none, L"unchanged");
}

TEST_F(SetupApiNarrowPath, EachFamilyNeedsItsOwnEntryPoints) {
    {
        // The wide forms are not looked up outside the NT family.
        platform::desktop::HiddenEntryPointScope hidden("SetupDiGetClassDevsW");
        // Bindings are built while the entry point is hidden, because the scope ends with this
        // block.
        EXPECT_TRUE(builtOnOlderFamily<SetupApiBinding>()->IsComplete());
        SetupApiBinding wide;
        EXPECT_FALSE(wide.IsComplete());
        // An incomplete binding can still be called: the missing function yields its usual failure
        // value, with ERROR_PROC_NOT_FOUND as the last error.
        EXPECT_EQ(wide.GetClassDevs(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES), INVALID_DEVINFO_HANDLE);
        EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    }
    {
        // Outside the NT family the configuration manager comes from its own library.
        platform::desktop::HiddenEntryPointScope hidden("CM_Get_Device_IDA");
        auto narrow = builtOnOlderFamily<SetupApiBinding>();
        EXPECT_FALSE(narrow->IsComplete());
        std::wstring id = L"unchanged";
        // The configuration manager call reports the missing function through its return code and
        // does not touch the output string.
        EXPECT_EQ(narrow->GetDeviceId(1, id), CR_CALL_NOT_IMPLEMENTED);
        EXPECT_EQ(id, L"unchanged");
    }
}

}  // namespace
