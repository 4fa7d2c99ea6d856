/*
 * Drives a simulated USB tree through the desktop's own calls (setup sets, CreateFileW,
 * DeviceIoControl, CM_ functions) and checks the answers against what the world says about itself.
 * A test plugs device models into numbered hub ports, waits with settle where functions such as
 * disks have to come up, then lists, opens or asks. The calls name no world: they reach the one
 * installed by a live DeviceBackendScope, so the scope must exist before the first of them.
 * Serials built from hub and port, such as sim0102 for hub 1 port 2, tie paths and nodes back to
 * the port they belong to.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cwctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/DeviceGuids.h"
#include "platform/desktop/DeviceIoControls.h"
#include "platform/desktop/SetupApi.h"
#include "platform/desktop/Volumes.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/Kernel.h"
#include "sim/usb/FinishedDevice.h"
#include "sim/usb/HidRecoveryDevice.h"
#include "sim/usb/RecoverySink.h"
#include "sim/usb/RomModels.h"
#include "sim/usb/UpdaterModel.h"
#include "sim/usb/UsbWorld.h"

using namespace sim::usb;
using platform::desktop::DeviceBackendScope;

namespace {

// Walks the setup set by index until the enumeration fails, and expects that failure to be the
// normal end of the list, so another error shows up in the test instead of as a short list. The
// paths keep the order of the set, which several tests compare. An empty class gives an empty
// vector.
std::vector<std::wstring> interfacePaths(const GUID& interfaceClass) {
    std::vector<std::wstring> paths;
    HDEVINFO set = SetupDiGetClassDevsW(&interfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA data{};
        // The setup functions read cbSize to recognise the structure, so it is filled in on a
        // fresh structure for each index.
        data.cbSize = SP_DEVICE_INTERFACE_DATA_SIZE;
        if (!SetupDiEnumDeviceInterfaces(set, nullptr, &interfaceClass, index, &data)) {
            EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
            break;
        }
        DWORD required = 0;
        // The first call passes no buffer on purpose: it has to fail with
        // ERROR_INSUFFICIENT_BUFFER and leave in `required` the byte count that the second call
        // needs.
        EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        std::vector<std::byte> buffer(required);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
        // cbSize is the size of the fixed structure, not of the buffer; the buffer's real length
        // goes separately as `required`.
        detail->cbSize = SP_DEVICE_INTERFACE_DETAIL_DATA_W_SIZE;
        SP_DEVINFO_DATA device{};
        device.cbSize = SP_DEVINFO_DATA_SIZE;
        EXPECT_TRUE(SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr, &device));
        // DevicePath lies inside `buffer`, which ends with this pass of the loop, so the text is
        // copied into a string of its own.
        paths.push_back(detail->DevicePath);
    }
    SetupDiDestroyDeviceInfoList(set);
    return paths;
}

// Owns one open hub handle and sends it requests about single ports. The constructor doesn't
// report a failed open; a test checks `hub` itself before the first request, and the destructor
// skips an invalid handle.
struct HubRequests {
    HANDLE hub;
    explicit HubRequests(const std::wstring& path)
        : hub(CreateFileW(path.c_str(), 0, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~HubRequests() {
        if (hub != INVALID_HANDLE_VALUE) CloseHandle(hub);
    }
    // One buffer serves as input and output: the port number goes into its first four bytes and
    // the reply is read from the same record. The request is expected to succeed for an empty port
    // too, where only the status byte tells that nothing is there.
    std::vector<BYTE> connection(DWORD port) {
        std::vector<BYTE> record(usbrecord::connectionSize, 0);
        std::memcpy(record.data(), &port, 4);
        DWORD done = 0;
        EXPECT_TRUE(DeviceIoControl(hub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX, record.data(),
                                    static_cast<DWORD>(record.size()), record.data(), static_cast<DWORD>(record.size()),
                                    &done, nullptr));
        return record;
    }
    // Unlike connection(), a refused request is no test failure here. It comes back as the text
    // "<failed>", so that a test can expect the refusal, as for a port without a device.
    std::wstring driverKey(DWORD port) {
        std::vector<BYTE> record(usbrecord::driverKeySize, 0);
        std::memcpy(record.data(), &port, 4);
        DWORD done = 0;
        if (!DeviceIoControl(hub, IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME, record.data(),
                             static_cast<DWORD>(record.size()), record.data(), static_cast<DWORD>(record.size()), &done,
                             nullptr)) {
            return L"<failed>";
        }
        return reinterpret_cast<const wchar_t*>(record.data() + usbrecord::driverKeyText);
    }
};

class UsbWorldTest : public ::testing::Test {
protected:
    // Declared before `scope`, since members are built in this order and the scope needs the
    // finished world. On the way out the scope goes first, while the fixture still holds the
    // world.
    std::shared_ptr<UsbWorld> world = std::make_shared<UsbWorld>(UsbTimings::bench());
    DeviceBackendScope scope{world};
};

}  // namespace

TEST_F(UsbWorldTest, APluggedDeviceShowsItsInterfaceInTheSystemsShape) {
    const HubId hub = world->addController(4);
    world->plug(hub, 2, std::make_unique<FinishedDevice>(0x1235, 0x0001));
    auto paths = interfacePaths(GUID_DEVINTERFACE_USB_DEVICE);
    ASSERT_EQ(paths.size(), 1u);
    // The whole path is spelled out, not built from parts, so a change of its shape shows here:
    // vendor and product as four hex digits, then the serial for hub 1 port 2, then the interface
    // class, all in lower case.
    EXPECT_EQ(paths[0], L"\\\\?\\usb#vid_1235&pid_0001#sim0102#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
    EXPECT_EQ(world->usbDevicePath(hub, 2), paths[0]);
    auto hubs = interfacePaths(GUID_DEVINTERFACE_USB_HUB);
    ASSERT_EQ(hubs.size(), 1u);
    EXPECT_EQ(hubs[0], world->hubPath(hub));
}

TEST_F(UsbWorldTest, HubRequestsReportTheConnectionAndItsDriverKey) {
    const HubId hub = world->addController(4);
    auto model = std::make_unique<FinishedDevice>(0x1235, 0x0001);
    world->plug(hub, 3, std::move(model));
    std::wstring hubPath = world->hubPath(hub);
    hubPath[2] = L'.';
    HubRequests requests(hubPath);
    ASSERT_NE(requests.hub, INVALID_HANDLE_VALUE);

    std::vector<BYTE> info(usbrecord::nodeInformationSize);
    DWORD done = 0;
    ASSERT_TRUE(DeviceIoControl(requests.hub, IOCTL_USB_GET_NODE_INFORMATION, info.data(), 76, info.data(), 76, &done,
                                nullptr));
    EXPECT_EQ(info[usbrecord::nodePortCount], 4);

    // Port 1 was left empty and port 3 holds the device, so the two records show both values of
    // the status byte.
    auto empty = requests.connection(1);
    EXPECT_EQ(empty[usbrecord::connectionStatus], 0);
    auto used = requests.connection(3);
    EXPECT_EQ(used[usbrecord::connectionStatus], 1);
    // The vendor id is stored low byte first: 0x35 | (0x12 << 8) gives 0x1235. The next check
    // reads only the low byte of the product id, which is 0x01 for 0x0001.
    EXPECT_EQ(used[usbrecord::connectionVendorId] | (used[usbrecord::connectionVendorId + 1] << 8), 0x1235);
    EXPECT_EQ(used[usbrecord::connectionProductId], 0x01);
    EXPECT_EQ(used[usbrecord::connectionSpeed], 2);
    EXPECT_EQ(used[usbrecord::connectionIsHub], 0);

    // The driver key the port reports is the USB node's own.
    const std::wstring key = requests.driverKey(3);
    // 0x12 is DIGCF_PRESENT | DIGCF_DEVICEINTERFACE (0x02 | 0x10), the same flags that
    // interfacePaths spells out.
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_USB_DEVICE, nullptr, nullptr, 0x12);
    SP_DEVINFO_DATA device{};
    device.cbSize = SP_DEVINFO_DATA_SIZE;
    // Index 0 is enough, as the one plugged device is the only USB device interface in this world.
    ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &device));
    wchar_t text[260];
    DWORD type = 0;
    ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_DRIVER, &type,
                                                  reinterpret_cast<BYTE*>(text), sizeof text, nullptr));
    EXPECT_EQ(key, text);
    SetupDiDestroyDeviceInfoList(set);
    // An empty port has no node and so no driver key: the request itself fails, while the
    // connection request for the same port succeeded.
    EXPECT_EQ(requests.driverKey(1), L"<failed>");
}

TEST_F(UsbWorldTest, TheControllerNamesItsRootHub) {
    world->addController(2);
    auto controllers = interfacePaths(GUID_DEVINTERFACE_USB_HOST_CONTROLLER);
    ASSERT_EQ(controllers.size(), 1u);
    HANDLE controller = CreateFileW(controllers[0].c_str(), 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(controller, INVALID_HANDLE_VALUE);
    std::vector<BYTE> name(usbrecord::rootHubNameSize);
    DWORD done = 0;
    ASSERT_TRUE(DeviceIoControl(controller, IOCTL_USB_GET_ROOT_HUB_NAME, name.data(), 524, name.data(), 524, &done,
                                nullptr));
    CloseHandle(controller);
    EXPECT_EQ(L"\\\\?\\" + std::wstring(reinterpret_cast<const wchar_t*>(name.data() + 4)), world->hubPath(1));
}

TEST_F(UsbWorldTest, TheParentOfAUsbDeviceIsItsHubAndTheSystemVolumeIsNotUsb) {
    const HubId hub = world->addController(1);
    world->plug(hub, 1, std::make_unique<FinishedDevice>(0x1235, 0x0001));
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_USB_DEVICE, nullptr, nullptr, 0x12);
    SP_DEVINFO_DATA device{};
    device.cbSize = SP_DEVINFO_DATA_SIZE;
    ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &device));
    DEVINST parent = 0;
    ASSERT_EQ(CM_Get_Parent(&parent, device.DevInst, 0), CR_SUCCESS);
    ULONG length = 0;
    ASSERT_EQ(CM_Get_Device_ID_Size(&length, parent, 0), CR_SUCCESS);
    // The size query counts characters without the terminator, so one more is reserved here and
    // passed on in the next call.
    std::wstring id(length + 1, L'\0');
    ASSERT_EQ(CM_Get_Device_IDW(parent, id.data(), length + 1, 0), CR_SUCCESS);
    // c_str() cuts the text at its terminator. Comparing `id` itself would fail, because its
    // length still includes that extra null character.
    EXPECT_EQ(id.c_str(), std::wstring(L"USB\\ROOT_HUB20\\SIMHUB01"));
    SetupDiDestroyDeviceInfoList(set);

    // Bit 0 stands for A:, so 1 << 2 is C: alone. The plugged FinishedDevice adds no drive letter,
    // and E: therefore has no volume name below.
    EXPECT_EQ(GetLogicalDrives(), 1u << 2);
    wchar_t name[260];
    EXPECT_TRUE(GetVolumeNameForVolumeMountPointW(L"C:\\", name, 260));
    EXPECT_FALSE(GetVolumeNameForVolumeMountPointW(L"E:\\", name, 260));
}

TEST_F(UsbWorldTest, ADeviceThatLeftFailsItsRequestsAsDisconnected) {
    const HubId hub = world->addController(1);
    world->plug(hub, 1, std::make_unique<FinishedDevice>(0x1235, 0x0001));
    std::wstring path = world->usbDevicePath(hub, 1);
    // The handle is opened before the unplug and kept across it, which is the case under test: the
    // file outlives its device, its requests fail, and it still has to be closed.
    HANDLE device = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    world->unplug(hub, 1);
    BYTE byte = 0;
    DWORD done = 0;
    EXPECT_FALSE(DeviceIoControl(device, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &byte, 1, &done, nullptr));
    CloseHandle(device);
    // The path has to stop opening as well. The error is read straight after the failed open,
    // before another call can replace it.
    EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(interfacePaths(GUID_DEVINTERFACE_USB_DEVICE).empty());
}

namespace {

// Works on its own copy of the text, so callers may pass a node's or path's string without
// changing it.
std::wstring lowerCase(std::wstring text) {
    for (auto& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

// Compares field by field, so a failure names the field that differs. The ASSERT guards the
// dereferences below; it leaves only this helper, and the calling test goes on with its next node.
void expectSameNode(const std::optional<platform::desktop::DeviceNodeInfo>& found,
                    const platform::desktop::DeviceNodeInfo& listed) {
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->devInst, listed.devInst);
    EXPECT_EQ(found->parent, listed.parent);
    EXPECT_EQ(found->instanceId, listed.instanceId);
    EXPECT_EQ(found->enumerator, listed.enumerator);
    EXPECT_EQ(found->className, listed.className);
    EXPECT_EQ(found->classGuid, listed.classGuid);
    EXPECT_EQ(found->description, listed.description);
    EXPECT_EQ(found->friendlyName, listed.friendlyName);
    EXPECT_EQ(found->driverKey, listed.driverKey);
    EXPECT_EQ(found->capabilities, listed.capabilities);
    EXPECT_EQ(found->symbolicName, listed.symbolicName);
}

}  // namespace

// The world finds one node without listing the others: by its device instance and by its instance
// id in any case, every node of a tree with an external hub, a storage device (disk and volume), a
// HID device, a recovery device and the system's own storage, just as the list has it.
TEST_F(UsbWorldTest, EveryNodeIsFoundByItsDeviceInstanceAndByItsInstanceIdAsTheListHasIt) {
    const HubId root = world->addController(4);
    const HubId external = world->addHub(root, 4, 2);
    world->plug(root, 1, std::make_unique<UpdaterModel>(UpdaterConfig{}));
    world->plug(root, 2, std::make_unique<HidRecoveryDevice>(HidRecoveryDevice::Config{}));
    world->plug(root, 3, std::make_unique<RecoverySink>());
    world->plug(external, 2, std::make_unique<FinishedDevice>(0x1235, 0x0001));
    // Devices don't show all their nodes at the moment of plugging, so the tree is listed only
    // after settle reports success.
    ASSERT_TRUE(world->settle(std::chrono::seconds(10)));

    const auto nodes = world->deviceNodes();
    // The fixed total keeps the loop below from passing on a list that lacks nodes.
    ASSERT_EQ(nodes.size(), 14u);
    DWORD last = 0;
    for (const auto& node : nodes) {
        // Narrowing character by character is enough for these ids and serves only the label that
        // a failure prints.
        SCOPED_TRACE(std::string(node.instanceId.begin(), node.instanceId.end()));
        expectSameNode(world->deviceNode(node.devInst), node);
        expectSameNode(world->deviceNodeById(lowerCase(node.instanceId)), node);
        // Keeps the highest device instance in the list, so that last + 1 below is certain to
        // belong to no listed node.
        last = std::max(last, node.devInst);
    }
    EXPECT_FALSE(world->deviceNode(0).has_value());
    EXPECT_FALSE(world->deviceNode(last + 1).has_value());
    // The id has the right form, but its serial means hub 1 port 9, and that hub has four ports.
    EXPECT_FALSE(world->deviceNodeById(L"USB\\VID_1235&PID_0001\\SIM0109").has_value());
    EXPECT_FALSE(world->deviceNodeById(L"").has_value());
}

namespace {

// Every name under which a port's device opens: its interface paths (the USB device, bulk
// interface and its pipes, HID, recovery driver, disk, volume), its physical drive and drive letter.
std::vector<std::wstring> namesOfPort(UsbWorld& world, HubId hub, int port) {
    // Hub 1 port 3 gives "sim0103". The search text is in lower case, so `mine` lowers each path
    // before looking for it.
    const std::wstring serial = platform::kernel::formatW(L"sim%02d%02d", hub, port);
    auto mine = [&](const std::wstring& path) { return lowerCase(path).find(serial) != std::wstring::npos; };
    std::vector<std::wstring> names;
    for (const GUID& interfaceClass : {GUID_DEVINTERFACE_USB_DEVICE, GUID_DEVINTERFACE_BULK_PIPES, GUID_DEVINTERFACE_HID,
                                       GUID_DEVINTERFACE_DISK, GUID_DEVINTERFACE_VOLUME}) {
        for (const auto& path : interfacePaths(interfaceClass)) {
            if (!mine(path)) continue;
            names.push_back(path);
            if (interfaceClass == GUID_DEVINTERFACE_BULK_PIPES) {
                // A bulk interface opens under its own path and under one name for each of its two
                // pipes, so it adds three names in all.
                names.push_back(path + L"\\PIPE00");
                names.push_back(path + L"\\PIPE01");
            }
        }
    }
    // The recovery driver's name is in none of the classes listed above; it is found only as the
    // symbolic name of its node.
    for (const auto& node : world.deviceNodes()) {
        if (!node.symbolicName.empty() && mine(node.symbolicName)) names.push_back(node.symbolicName);
    }
    for (wchar_t letter : world.driveLetters(hub, port)) {
        const std::wstring drive{L'\\', L'\\', L'.', L'\\', letter, L':'};
        names.push_back(drive);
        // The physical drive's number isn't known from the letter, so the volume is asked for it.
        // The reply holds three 32-bit values, with the device number second; its low byte at
        // offset 4 is enough for the small numbers used here.
        HANDLE volume = CreateFileW(drive.c_str(), 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        BYTE number[12]{};
        DWORD done = 0;
        EXPECT_TRUE(DeviceIoControl(volume, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, number, 12, &done, nullptr));
        CloseHandle(volume);
        names.push_back(platform::kernel::formatW(L"\\\\.\\PhysicalDrive%d", number[4]));
    }
    return names;
}

// Opens a name (in upper case, with the other prefix) and answers on which port's device the file
// was opened: 0 when the open failed, as for a name that is not there.
int portOpening(UsbWorld& world, HubId hub, std::wstring name) {
    for (auto& c : name) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    name[2] = name[2] == L'?' ? L'.' : L'?';
    // The world counts opens for each port. Comparing the counts before and after a single open
    // tells which device got it, without trusting anything in the name. Port p is stored at index
    // p - 1.
    std::vector<std::uint64_t> before;
    for (int port = 1; port <= world.portCount(hub); ++port) before.push_back(world.openCount(hub, port));
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // A name that leads nowhere has to fail as not found; another error, such as a refused
        // access, fails the test.
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
        return 0;
    }
    CloseHandle(file);
    // Stays 0 if the open succeeded but no port of this hub counted it, so the caller's comparison
    // with a port number fails then too.
    int opened = 0;
    for (int port = 1; port <= world.portCount(hub); ++port) {
        if (world.openCount(hub, port) != before[port - 1]) {
            EXPECT_EQ(opened, 0) << "two ports counted the open";
            opened = port;
        }
    }
    return opened;
}

}  // namespace

// Each name of each function opens its own device, in any case and with either prefix; the names
// of a device that left open nothing, also after another device took its drive letter and disk
// number, and the device that comes back opens under its own new names.
TEST_F(UsbWorldTest, EveryFunctionOpensItsOwnDeviceByItsNamesUntilTheDeviceLeaves) {
    const HubId hub = world->addController(5);
    world->plug(hub, 1, std::make_unique<UpdaterModel>(UpdaterConfig{}));
    world->plug(hub, 2, std::make_unique<RomBulkModel>());
    world->plug(hub, 3, std::make_unique<HidRecoveryDevice>(HidRecoveryDevice::Config{}));
    world->plug(hub, 4, std::make_unique<RecoverySink>());
    ASSERT_TRUE(world->settle(std::chrono::seconds(10)));

    // The number of names for ports 1 to 4. Port 1 has its USB, disk and volume paths, a drive
    // letter and a physical drive, which makes 5; port 2 has its USB path, the bulk path and two
    // pipes, which makes 4.
    const std::vector<std::size_t> counts{5, 4, 2, 2};
    std::vector<std::vector<std::wstring>> names;
    for (int port = 1; port <= 4; ++port) {
        names.push_back(namesOfPort(*world, hub, port));
        ASSERT_EQ(names.back().size(), counts[port - 1]) << "port " << port;
        for (const auto& name : names.back()) {
            SCOPED_TRACE(std::string(name.begin(), name.end()));
            EXPECT_EQ(portOpening(*world, hub, name), port);
        }
    }

    // The storage device leaves, and another one takes its letter and disk number on port 5.
    world->unplug(hub, 1);
    // The bulk device leaves as well and nothing takes over its names, so all four of them must
    // open nothing from here on.
    world->unplug(hub, 2);
    world->plug(hub, 5, std::make_unique<UpdaterModel>(UpdaterConfig{}));
    ASSERT_TRUE(world->settle(std::chrono::seconds(10)));
    const auto returned = namesOfPort(*world, hub, 5);
    ASSERT_EQ(returned.size(), 5u);
    for (int port = 1; port <= 4; ++port) {
        for (const auto& name : names[port - 1]) {
            SCOPED_TRACE(std::string(name.begin(), name.end()));
            const bool sharedWithPort5 = std::find(returned.begin(), returned.end(), name) != returned.end();
            // Ports 3 and 4 were not touched and still answer for their own names. Of port 1's
            // names, the letter and the physical drive now open port 5, while its USB path, with
            // sim0101 in it, opens nothing and gives 0.
            EXPECT_EQ(portOpening(*world, hub, name), port >= 3 ? port : sharedWithPort5 ? 5 : 0);
        }
    }
    for (const auto& name : returned) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        EXPECT_EQ(portOpening(*world, hub, name), 5);
    }
    // The letter and the physical drive moved over; the device's own paths did not.
    EXPECT_EQ(std::count_if(names[0].begin(), names[0].end(),
                            [&](const std::wstring& name) {
                                return std::find(returned.begin(), returned.end(), name) != returned.end();
                            }),
              2);
}

// The interfaces of one class are those of the whole list of that class, in the same order, and
// the setup set of the class lists them with their nodes; after a device left, without it.
TEST_F(UsbWorldTest, TheInterfacesOfAClassAreThoseOfTheWholeListInItsOrder) {
    const HubId root = world->addController(4);
    const HubId external = world->addHub(root, 4, 2);
    world->plug(root, 1, std::make_unique<UpdaterModel>(UpdaterConfig{}));
    world->plug(root, 2, std::make_unique<RomBulkModel>());
    world->plug(root, 3, std::make_unique<HidRecoveryDevice>(HidRecoveryDevice::Config{}));
    world->plug(external, 1, std::make_unique<UpdaterModel>(UpdaterConfig{}));
    world->plug(external, 2, std::make_unique<FinishedDevice>(0x1235, 0x0001));
    ASSERT_TRUE(world->settle(std::chrono::seconds(10)));

    const std::vector<std::pair<const char*, GUID>> classes{
        {"USB device", GUID_DEVINTERFACE_USB_DEVICE}, {"hub", GUID_DEVINTERFACE_USB_HUB},
        {"controller", GUID_DEVINTERFACE_USB_HOST_CONTROLLER}, {"disk", GUID_DEVINTERFACE_DISK},
        {"volume", GUID_DEVINTERFACE_VOLUME}, {"HID", GUID_DEVINTERFACE_HID}, {"bulk", GUID_DEVINTERFACE_BULK_PIPES}};
    // Listed in the order of `classes`, and the check below picks entries by index, so the two
    // lists must change together. The five plugged devices give 5 USB interfaces; the two
    // UpdaterModels and the system's own storage give 3 disks and 3 volumes.
    const std::vector<std::size_t> counts{5, 2, 1, 3, 3, 1, 1};
    // The first pass sees the full tree. The unplug at its end removes one UpdaterModel, and the
    // second pass repeats every comparison on the smaller tree.
    for (int round = 0; round < 2; ++round) {
        const auto all = world->deviceInterfaces();
        for (std::size_t c = 0; c < classes.size(); ++c) {
            SCOPED_TRACE(std::string(classes[c].first) + (round == 0 ? "" : ", after a device left"));
            std::vector<std::wstring> expected;
            for (const auto& itf : all) {
                if (itf.interfaceClass == classes[c].second) expected.push_back(itf.path);
            }
            std::vector<std::wstring> picked;
            for (const auto& itf : world->deviceInterfacesOf(classes[c].second)) {
                EXPECT_EQ(itf.interfaceClass, classes[c].second);
                picked.push_back(itf.path);
            }
            // The vectors are compared whole, so order counts as well as content, first for the
            // world's own answer and then for the setup set.
            EXPECT_EQ(picked, expected);
            EXPECT_EQ(interfacePaths(classes[c].second), expected);
            // In the second round the classes at index 0, 3 and 4 (USB device, disk, volume) have
            // one entry less, for example 3 - 1 = 2 disks; the others keep their count.
            EXPECT_EQ(expected.size(), counts[c] - (round == 1 && (c == 0 || c == 3 || c == 4) ? 1 : 0));
        }
        world->unplug(external, 1);
    }
}

// With several root hubs and a chain, the hubs are listed in the order of their numbers: the tool
// numbers hubs as it finds them, and must give each the number the world (its file, its pipe) does.
TEST_F(UsbWorldTest, HubsAreListedInTheOrderOfTheirNumbers) {
    // The tree is built so that the order of numbers differs from a walk down each branch: such a
    // walk would give first, chained, deeper, second, onSecond, while the list must have second in
    // its second place.
    const HubId first = world->addController(2);
    const HubId second = world->addController(2);
    const HubId chained = world->addHub(first, 2, 2);
    const HubId deeper = world->addHub(chained, 1, 2);
    const HubId onSecond = world->addHub(second, 1, 2);
    EXPECT_EQ(interfacePaths(GUID_DEVINTERFACE_USB_HUB),
              (std::vector<std::wstring>{world->hubPath(first), world->hubPath(second), world->hubPath(chained),
                                         world->hubPath(deeper), world->hubPath(onSecond)}));
}

TEST(UsbFaultsTest, CountedFaultsAreConsumedAndPortFaultOptionsParse) {
    UsbFaults faults;
    // A fault with a number can be consumed that many times: two calls succeed and the third is
    // refused.
    ASSERT_TRUE(faults.add("lock-refusals=2"));
    EXPECT_TRUE(faults.consume("lock-refusals"));
    EXPECT_TRUE(faults.consume("lock-refusals"));
    EXPECT_FALSE(faults.consume("lock-refusals"));
    // Without a number the fault has no count to run down, so it is still there after being
    // consumed.
    ASSERT_TRUE(faults.add("busy-forever"));
    EXPECT_TRUE(faults.consume("busy-forever"));
    EXPECT_TRUE(faults.has("busy-forever"));
    // A count without a name in front of it is not accepted.
    EXPECT_FALSE(faults.add("=3"));
    int port = 0;
    std::string fault;
    // The text splits at the colon into the port and the fault. The fault keeps its "=3", the form
    // that UsbFaults::add takes.
    EXPECT_TRUE(parsePortFault("2:unplug-at-transfer=3", port, fault));
    EXPECT_EQ(port, 2);
    EXPECT_EQ(fault, "unplug-at-transfer=3");
    // Refused are a port that is no number, port 0, since ports count from 1, and an empty fault.
    EXPECT_FALSE(parsePortFault("x:busy", port, fault));
    EXPECT_FALSE(parsePortFault("0:busy", port, fault));
    EXPECT_FALSE(parsePortFault("3:", port, fault));
}

namespace {

// The device instances of the nodes whose instance id holds `serial` ("SIM0101"), as listed.
std::vector<DWORD> nodesOfSerial(UsbWorld& world, const std::wstring& serial) {
    std::vector<DWORD> found;
    for (const auto& node : world.deviceNodes()) {
        // The match is case-sensitive, so `serial` has to be in upper case as in the instance ids.
        // Hub ids contain SIMHUB and are not caught by a search for a device serial such as
        // SIM0101.
        if (node.instanceId.find(serial) != std::wstring::npos) found.push_back(node.devInst);
    }
    return found;
}

// The device instances a setup set of a setup class lists.
std::vector<DWORD> classSet(const GUID& setupClass) {
    std::vector<DWORD> found;
    // Without DIGCF_DEVICEINTERFACE the GUID is read as a setup class, not as an interface class,
    // and the set lists nodes instead of paths.
    HDEVINFO set = SetupDiGetClassDevsW(&setupClass, nullptr, nullptr, DIGCF_PRESENT);
    SP_DEVINFO_DATA data{};
    data.cbSize = SP_DEVINFO_DATA_SIZE;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &data); ++index) found.push_back(data.DevInst);
    SetupDiDestroyDeviceInfoList(set);
    return found;
}

// What the world answers agrees with its tree as it is now: every interface's node is found by
// its device instance, every listed node by its device instance and instance id, and each setup
// class lists the nodes of its class in the order of the whole list.
void expectNodesOfTheTreeAsItIs(UsbWorld& world) {
    // Taken once and compared with every later answer, so the tree must not change while this
    // runs; callers settle the world first after plugging devices.
    const auto nodes = world.deviceNodes();
    for (const auto& itf : world.deviceInterfaces()) {
        SCOPED_TRACE(std::string(itf.path.begin(), itf.path.end()));
        EXPECT_TRUE(world.deviceNode(itf.devInst).has_value());
    }
    for (const auto& node : nodes) {
        SCOPED_TRACE(std::string(node.instanceId.begin(), node.instanceId.end()));
        expectSameNode(world.deviceNode(node.devInst), node);
        expectSameNode(world.deviceNodeById(node.instanceId), node);
    }
    for (const GUID& setupClass : {GUID_DEVCLASS_USB, GUID_DEVCLASS_DISKDRIVE, GUID_DEVCLASS_VOLUME,
                                   GUID_DEVCLASS_HIDCLASS, GUID_DEVCLASS_RECOVERY}) {
        // Classes without a node are compared too: `expected` is then empty, and both the world
        // and the setup set have to list nothing.
        std::vector<DWORD> expected;
        for (const auto& node : nodes) {
            if (node.classGuid == setupClass) expected.push_back(node.devInst);
        }
        std::vector<DWORD> picked;
        for (const auto& node : world.deviceNodesOf(setupClass)) picked.push_back(node.devInst);
        EXPECT_EQ(picked, expected);
        EXPECT_EQ(classSet(setupClass), expected);
    }
}

}  // namespace

// Nodes are found as the tree is after every change: a device that leaves takes its nodes with it,
// the same device plugged again comes back under new device instances, and hubs come and go.
TEST_F(UsbWorldTest, NodesAreFoundAsTheTreeIsAfterDevicesLeaveAndComeBack) {
    const HubId root = world->addController(4);
    world->plug(root, 1, std::make_unique<UpdaterModel>(UpdaterConfig{}));
    world->plug(root, 2, std::make_unique<HidRecoveryDevice>(HidRecoveryDevice::Config{}));
    ASSERT_TRUE(world->settle(std::chrono::seconds(10)));
    {
        SCOPED_TRACE("plugged");
        expectNodesOfTheTreeAsItIs(*world);
    }
    // The storage device's USB node, disk and volume.
    const auto first = nodesOfSerial(*world, L"SIM0101");
    ASSERT_EQ(first.size(), 3u);
    // The USB node comes first in the list, before its disk and volume. Its id is kept because it
    // is made from the hub and port and so will be the same after the return, unlike the device
    // instance.
    const std::wstring usbInstance = world->deviceNode(first.front())->instanceId;

    world->unplug(root, 1);
    {
        SCOPED_TRACE("left");
        expectNodesOfTheTreeAsItIs(*world);
        EXPECT_TRUE(nodesOfSerial(*world, L"SIM0101").empty());
        // None of the three old device instances may still lead to a node, nor may the saved id,
        // although the port itself still exists.
        for (DWORD inst : first) EXPECT_FALSE(world->deviceNode(inst).has_value());
        EXPECT_FALSE(world->deviceNodeById(usbInstance).has_value());
    }

    world->plug(root, 1, std::make_unique<UpdaterModel>(UpdaterConfig{}));
    // This hub gets number 2, so the device on its port 1 has the serial SIM0201 and can't be
    // mistaken for the one on the root hub's port 1, SIM0101.
    const HubId external = world->addHub(root, 4, 2);
    world->plug(external, 1, std::make_unique<UpdaterModel>(UpdaterConfig{}));
    ASSERT_TRUE(world->settle(std::chrono::seconds(10)));
    {
        SCOPED_TRACE("back, beside a new hub");
        expectNodesOfTheTreeAsItIs(*world);
        const auto again = nodesOfSerial(*world, L"SIM0101");
        EXPECT_EQ(again.size(), 3u);
        // The new nodes must not reuse an old device instance; otherwise a number kept from before
        // the unplug would quietly lead to the new device.
        for (DWORD inst : again) EXPECT_EQ(std::count(first.begin(), first.end(), inst), 0);
        for (DWORD inst : first) EXPECT_FALSE(world->deviceNode(inst).has_value());
        EXPECT_EQ(nodesOfSerial(*world, L"SIM0201").size(), 3u);
        ASSERT_TRUE(world->deviceNodeById(usbInstance).has_value());
        // The same instance id as before now has to give the new USB node, so an answer remembered
        // from before the unplug would fail here.
        EXPECT_EQ(world->deviceNodeById(usbInstance)->devInst, again.front());
    }

    // A hub's serial names the place where it is attached: SIMHUB0104 is port 4 of hub 1.
    const auto hubNodes = nodesOfSerial(*world, L"SIMHUB0104");
    ASSERT_EQ(hubNodes.size(), 1u);
    // The hub is removed with a device still plugged into it. That device's three nodes must go
    // too, while the device on the root hub keeps its own.
    world->removeHub(external);
    {
        SCOPED_TRACE("hub removed");
        expectNodesOfTheTreeAsItIs(*world);
        EXPECT_FALSE(world->deviceNode(hubNodes.front()).has_value());
        EXPECT_TRUE(nodesOfSerial(*world, L"SIM0201").empty());
        EXPECT_EQ(nodesOfSerial(*world, L"SIM0101").size(), 3u);
    }

    // A hub with nothing on it.
    const HubId empty = world->addHub(root, 3, 2);
    const auto emptyHub = nodesOfSerial(*world, L"SIMHUB0103");
    ASSERT_EQ(emptyHub.size(), 1u);
    world->removeHub(empty);
    {
        SCOPED_TRACE("empty hub removed");
        expectNodesOfTheTreeAsItIs(*world);
        EXPECT_FALSE(world->deviceNode(emptyHub.front()).has_value());
    }
}

// "replug-at-transfer" lets the chosen transfer through, then pulls the cable and pushes it back
// in: the device that was there fails every later request, and the port's device comes back as it
// powers up. The port's transfer hook sees each transfer's number as it is carried.
TEST(UsbWorldFaults, ReplugAtATransferBringsThePortsDeviceBackAsItPowersUp) {
    auto world = std::make_shared<UsbWorld>(UsbTimings::fast());
    DeviceBackendScope scope(world);
    const HubId hub = world->addController(1);
    int poweredUp = 0;
    // Gives the model for a device that returns on this port and counts the calls. The first plug
    // below hands over its model directly, so the count stays 0 until the cable is pushed back in.
    world->setPowerUp(hub, 1, [&poweredUp] {
        ++poweredUp;
        return std::make_unique<RomHidModel>();
    });
    world->plug(hub, 1, std::make_unique<RomHidModel>());
    ASSERT_TRUE(world->settle(std::chrono::seconds(5)));
    // Armed after the first settle and before the file is opened, so the transfers that count are
    // the writes below and the second of them triggers the replug.
    world->faults(hub, 1).add("replug-at-transfer=2");
    std::vector<std::uint64_t> seen;
    world->onTransfer(hub, 1, [&seen](std::uint64_t transfer) { seen.push_back(transfer); });
    const auto paths = interfacePaths(GUID_DEVINTERFACE_HID);
    ASSERT_EQ(paths.size(), 1u);
    HANDLE first = CreateFileW(paths[0].c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    // A data report: the ROM, waiting for a command, takes it without answering.
    std::vector<BYTE> report(1025, 0);
    report[0] = 2;
    DWORD done = 0;
    EXPECT_TRUE(WriteFile(first, report.data(), static_cast<DWORD>(report.size()), &done, nullptr));
    EXPECT_TRUE(WriteFile(first, report.data(), static_cast<DWORD>(report.size()), &done, nullptr));
    // The second write still succeeded, as the fault strikes only after its transfer was carried.
    // This third one goes through a handle that belongs to the device that left, so it fails even
    // though the port gets a device again.
    EXPECT_FALSE(WriteFile(first, report.data(), static_cast<DWORD>(report.size()), &done, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
    CloseHandle(first);
    // The returning device needs time to come up, so its model and the power-up count are checked
    // only after this.
    ASSERT_TRUE(world->settle(std::chrono::seconds(5)));
    EXPECT_EQ(poweredUp, 1);
    EXPECT_NE(world->modelAs<RomHidModel>(hub, 1), nullptr);
    // The fault strikes once and is then gone; if it stayed, the returned device could be pulled
    // again.
    EXPECT_FALSE(world->faults(hub, 1).has("replug-at-transfer"));
    // The failed third write is missing from the list because it was never carried.
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{1, 2}));
    // The hook holds a reference to `seen`, which is declared after `world` and so ends before it;
    // an empty function takes the hook away in time.
    world->onTransfer(hub, 1, {});
}
