// The device layer's texts: result and problem names, path normalisation, the filter texts of the
// classes and the keys a broadcast path gives.

#include <gtest/gtest.h>

#include "platform/desktop/SystemLibraries.h"
#include "tool/devices/Device.h"
#include "tool/devices/DeviceClasses.h"
#include "tool/devices/SetupApiBinding.h"
#include "tool/devices/VolumeDeviceClass.h"

// Needs neither the device manager nor the simulated bus: the tests call the bindings, the static
// path function and freshly built class objects directly and compare what comes back with literal
// strings, case included. The code, problem and path checks run through tables, so a further case
// is one more row. The bindings are reached through their shared instances, while each filter
// check builds its own class object, so filters added in one check cannot show up in another.
TEST(SetupApiBindingTexts, ConfigRetAndProblemTexts) {
    const struct {
        unsigned code;
        const wchar_t* text;
    } results[] = {{0, L"CR_SUCCESS(0)"},
                   {26, L"CR_BUFFER_SMALL(26)"},
                   {59, L"CR_INVALID_STRUCTURE_SIZE(59)"},
                   {60, L"NUM_CR_RESULTS(60)"},
                   {1000, L"NUM_CR_RESULTS(60)"}};
    for (const auto& r : results) EXPECT_EQ(SetupApiBinding::ConfigRetText(r.code), r.text);
    const struct {
        unsigned code;
        const wchar_t* text;
    } problems[] = {{0, L"NUM_CM_PROB(50)"},
                    {1, L"CM_PROB_NOT_CONFIGURED(1)"},
                    {22, L"CM_PROB_DISABLED(22)"},
                    {49, L"CM_PROB_REGISTRY_TOO_LARGE(49)"},
                    {50, L"NUM_CM_PROB(50)"}};
    for (const auto& p : problems) EXPECT_EQ(SetupApiBinding::ProblemText(p.code), p.text);
}

TEST(SetupApiBindingTexts, TheBindingFindsEveryWideEntryPointByName) {
    EXPECT_TRUE(SetupApiBinding::Instance().IsComplete());
    EXPECT_TRUE(Kernel32Binding::Instance().IsComplete());
    HMODULE setup = platform::desktop::loadSystemLibrary(L"setupapi.DLL");
    ASSERT_NE(setup, nullptr);
    EXPECT_NE(platform::desktop::systemProcAddress(setup, "SetupDiGetClassDevsW"), nullptr);
    {
        // The name is hidden only while this object lives; the lookup after the closing brace
        // checks that it can be found again.
        platform::desktop::HiddenEntryPointScope hidden("SetupDiGetClassDevsW");
        EXPECT_EQ(platform::desktop::systemProcAddress(setup, "SetupDiGetClassDevsW"), nullptr);
    }
    EXPECT_NE(platform::desktop::systemProcAddress(setup, "SetupDiGetClassDevsW"), nullptr);
    EXPECT_EQ(platform::desktop::loadSystemLibrary(L"evil.dll"), nullptr);
    // Filled beforehand so that a failed call can be seen to leave the caller's string alone.
    std::wstring unchanged = L"kept";
    EXPECT_FALSE(Kernel32Binding::Instance().GetVolumeNameForMountPoint(L"Q:\\", unchanged));
    EXPECT_EQ(unchanged, L"kept");
}

TEST(DevicePaths, NormalisationGivesTheDotPrefix) {
    const struct {
        const wchar_t* given;
        const wchar_t* stored;
    } cases[] = {
        {L"\\??\\USB#VID_1234&PID_0001#X#{a}", L"\\\\.\\USB#VID_1234&PID_0001#X#{a}"},
        {L"\\\\?\\usb#x", L"\\\\.\\usb#x"},
        {L"\\DosDevices\\E:", L"\\\\.\\E:"},
        {L"\\\\.\\already", L"\\\\.\\already"},
        {L"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(Device::NormalizePath(c.given), c.stored);
}

namespace {

// Clearing first drops the filters a class is built with, so the result holds just what `add` put
// in. `add` is a plain function pointer, so only lambdas without captures can be passed.
template <class Class>
std::vector<std::wstring> filtersAfter(void (*add)(DeviceClass&)) {
    Class deviceClass;
    deviceClass.ClearUsbIds();
    add(deviceClass);
    return deviceClass.GetUsbIds();
}

}  // namespace

TEST(DeviceClassFilters, TextsOfEveryClass) {
    // The typed braces select the numeric overload, which writes four lower-case hex digits:
    // 0x00AB becomes 00ab.
    auto numeric = [](DeviceClass& c) { c.AddUsbId(std::uint16_t{0x1234}, std::uint16_t{0x00AB}); };
    // Ids given as text keep their case, and the serial follows a '#'.
    auto text = [](DeviceClass& c) { c.AddUsbId(L"1234", L"00AB", L"SER"); };
    // Without a product id the serial is dropped too, leaving vid_1234 alone.
    auto vendorOnly = [](DeviceClass& c) { c.AddUsbId(L"1234", nullptr, L"SER"); };
    EXPECT_EQ(filtersAfter<KtRomDeviceClass>(numeric), std::vector<std::wstring>{L"vid_1234&pid_00ab"});
    EXPECT_EQ(filtersAfter<KtRomDeviceClass>(text), std::vector<std::wstring>{L"vid_1234&pid_00AB#SER"});
    EXPECT_EQ(filtersAfter<KtRomDeviceClass>(vendorOnly), std::vector<std::wstring>{L"vid_1234"});
    EXPECT_EQ(filtersAfter<HidDeviceClass>(numeric), std::vector<std::wstring>{L"hid#vid_1234&pid_00ab"});
    EXPECT_EQ(filtersAfter<HidDeviceClass>(text), std::vector<std::wstring>{L"hid#vid_1234&pid_00AB#SER"});
    EXPECT_EQ(filtersAfter<KtHidDeviceClass>(numeric), std::vector<std::wstring>{L"hid#vid_1234&pid_00ab"});
    EXPECT_EQ(filtersAfter<CustomerDeviceClass>(numeric), std::vector<std::wstring>{L"vid_1234&pid_00ab"});
    // For this class the usb# prefix comes with the text overload only; the numeric one above
    // gives none.
    EXPECT_EQ(filtersAfter<CustomerDeviceClass>(text), std::vector<std::wstring>{L"usb#vid_1234&pid_00AB#SER"});
    EXPECT_EQ(filtersAfter<RecoveryDeviceClass>(text), std::vector<std::wstring>{L"vid_1234&pid_00AB#SER"});
}

TEST(DeviceClassFilters, BuiltInFiltersByClass) {
    EXPECT_EQ(HidDeviceClass().GetUsbIds().size(), 2u);
    EXPECT_EQ(KtHidDeviceClass().GetUsbIds().size(), 4u);
    EXPECT_EQ(CustomerDeviceClass().GetUsbIds(), std::vector<std::wstring>{L"vid_1235&pid_0001"});
    EXPECT_TRUE(KtRomDeviceClass().GetUsbIds().empty());
    KtHidDeviceClass romAsHid;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    for (const auto& filter : romAsHid.GetUsbIds()) EXPECT_EQ(filter.rfind(L"hid#vid_1234&pid_", 0), 0u);
    EXPECT_EQ(VolumeDeviceClass().GetClassName(), L"VolumeDeviceClass");
    EXPECT_EQ(KtRomDeviceClass().GetDeviceType(), 5);
}
