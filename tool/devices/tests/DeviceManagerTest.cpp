// The device manager end to end: the real manager thread, its hidden window and broadcasts from
// the simulated USB world.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/Registry.h"
#include "platform/kernel/Clock.h"
#include "sim/usb/FinishedDevice.h"
#include "sim/usb/HidRecoveryDevice.h"
#include "sim/usb/RecoverySink.h"
#include "sim/usb/RomModels.h"
#include "sim/usb/UsbWorld.h"
#include "tool/devices/DeviceManager.h"
#include "tool/devices/DeviceText.h"
#include "tool/devices/api/UsbIds.h"
#include "tool/devices/tests/ManagerRecorder.h"
#include "tool/devices/tests/TestModels.h"

using namespace sim::usb;

namespace {

using devicestest::Recorder;

std::unique_ptr<FinishedDevice> finished() {
    return std::make_unique<FinishedDevice>(usbids::finished.vendorId, usbids::finished.productId);
}

// The manager's directory of devices, except that a device search on the thread that asked to be
// held waits until the test lets it go.
class HeldDirectory final : public DeviceDirectory {
public:
    explicit HeldDirectory(DeviceDirectory* inner) : m_inner(inner) {}
    void holdThisThread() {
        std::lock_guard lock(m_mutex);
        m_held = std::this_thread::get_id();
    }
    bool awaitHeld() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_entered; });
    }
    void release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    DeviceList AllDevices() override {
        {
            std::unique_lock lock(m_mutex);
            if (std::this_thread::get_id() == m_held) {
                m_entered = true;
                m_changed.notify_all();
                m_changed.wait(lock, [&] { return m_released; });
            }
        }
        return m_inner->AllDevices();
    }
    DeviceClass* ClassOfType(int type) override { return m_inner->ClassOfType(type); }

private:
    DeviceDirectory* m_inner;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread::id m_held;
    bool m_entered = false;
    bool m_released = false;
};

class DeviceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::kernel::setSleepScale(0.01);
        hub = world->addController(4);
    }
    void TearDown() override {
        manager.reset();
        platform::kernel::setSleepScale(1.0);
    }
    void open() {
        manager = std::make_unique<DeviceManager>();
        ASSERT_EQ(manager->Open(), 0u);
    }
    DeviceManager::ObserverHandle listen(Recorder& recorder, int kind = 0, std::intptr_t value = 0) {
        return manager->Register(DeviceManager::NotifyFunctor(&recorder, &Recorder::operator()), kind, value);
    }
    std::shared_ptr<usb::Hub> rootHub() {
        return static_cast<usb::HubMgr*>((*manager)[7])->FindHubByPath(usb::Hub::NormalizePath(world->hubPath(hub)));
    }

    std::shared_ptr<UsbWorld> world = std::make_shared<UsbWorld>(UsbTimings::bench());
    platform::desktop::DeviceBackendScope scope{world};
    HubId hub = 0;
    std::unique_ptr<DeviceManager> manager;
};

}  // namespace

TEST_F(DeviceManagerTest, StartUpFindsTheHubAndTheDeviceOnItsPort) {
    world->plug(hub, 2, finished());
    open();
    ASSERT_EQ((*manager)[7]->Snapshot().size(), 1u);
    const auto found = rootHub();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetIndex(), 1);
    EXPECT_EQ(found->GetName(), L"USB Root Hub (Hub 1)");
    EXPECT_EQ(found->GetPortCount(), 4);
    EXPECT_EQ(found->GetPort(2)->GetName(), L"Port 2 [Connected] Finished Device <High speed (v2.0)>");
    EXPECT_EQ(found->GetPort(2)->GetDeviceType(), 8);
    EXPECT_EQ(found->GetPort(3)->GetName(), L"Port 3 [Not connected]");
    EXPECT_EQ(found->GetPort(3)->GetDeviceType(), -1);
    EXPECT_THROW(found->GetPort(5), std::out_of_range);

    ASSERT_EQ((*manager)[8]->Snapshot().size(), 1u);
    Device* device = (*manager)[8]->Snapshot().front().get();
    EXPECT_EQ(device->hubIndex.Get(), 2);
    EXPECT_EQ(device->deviceInstanceID.Get(), L"USB\\VID_1235&PID_0001\\SIM0102");
    EXPECT_TRUE(device->IsUsb());
    EXPECT_EQ(device->UsbDevice(), device);
    EXPECT_EQ((*manager)[6]->Snapshot().size(), 1u);
    auto* controller = static_cast<usb::Controller*>((*manager)[6]->Snapshot().front().get());
    EXPECT_EQ(controller->GetRootHub(), found);
}

TEST_F(DeviceManagerTest, AnOperationsRefreshOfAPortNeverPublishesOverTheManagersLaterOne) {
    world->plug(hub, 2, finished());
    open();
    Recorder all;
    listen(all);
    const auto port = rootHub()->GetPort(2);
    ASSERT_EQ(port->GetDeviceType(), 8);

    // An operation's refresh has read the port (the first device on it) and is looking for that
    // device when it leaves and another one arrives on the port.
    HeldDirectory held(manager.get());
    DeviceDirectory::SetCurrent(&held);
    struct Restore {
        DeviceDirectory* directory;
        ~Restore() { DeviceDirectory::SetCurrent(directory); }
    } restore{manager.get()};
    std::thread operation([&] {
        held.holdThisThread();
        port->Refresh();
    });
    struct Join {
        HeldDirectory& held;
        std::thread& thread;
        ~Join() {
            held.release();
            if (thread.joinable()) thread.join();
        }
    } join{held, operation};
    ASSERT_TRUE(held.awaitHeld());
    world->unplug(hub, 2);
    ASSERT_TRUE(all.await(DeviceManager::deviceRemoval, 8));
    world->plug(hub, 2, finished());
    // The manager's refresh for the arrival waits for the operation's to end; were it not to, it
    // would have published the new device by now and the operation's would overwrite it.
    all.await(DeviceManager::deviceArrival, 8, 1, std::chrono::seconds(2));
    held.release();
    operation.join();

    ASSERT_TRUE(all.await(DeviceManager::deviceArrival, 8));
    EXPECT_EQ(port->GetDeviceType(), 8);
    EXPECT_EQ(port->GetUsbDeviceId(), L"USB\\VID_1235&PID_0001\\SIM0102");
}

TEST_F(DeviceManagerTest, ArrivalAndRemovalReachObserversAndTheOldObjectStaysValid) {
    open();
    Recorder all;
    Recorder port3;
    listen(all);
    DeviceManager::Observer onPort;
    onPort.notify = DeviceManager::NotifyFunctor(&port3, &Recorder::operator());
    onPort.kind = 3;
    onPort.hubName = rootHub()->path.Get();
    onPort.hubIndex = 3;
    manager->AddObserver(onPort);

    world->plug(hub, 1, finished());
    world->plug(hub, 3, finished());
    auto records = all.await(2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].event, DeviceManager::deviceArrival);
    EXPECT_EQ(records[1].type, 8);
    EXPECT_EQ(records[1].hubIndex, 3);
    EXPECT_EQ(records[1].hub, rootHub()->path.Get());
    Device* arrived = records[1].device.get();
    ASSERT_NE(arrived, nullptr);

    world->unplug(hub, 3);
    records = all.await(3);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].event, DeviceManager::deviceRemoval);
    EXPECT_EQ(records[2].device.get(), arrived);
    // The removed object stays readable until the same device arrives again.
    EXPECT_EQ(arrived->deviceInstanceID.Get(), L"USB\\VID_1235&PID_0001\\SIM0103");

    // The port observer heard only its own port.
    auto mine = port3.await(2);
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[0].hubIndex, 3);
    EXPECT_EQ(mine[1].event, DeviceManager::deviceRemoval);
}

TEST_F(DeviceManagerTest, ObserversOfOtherKindsAndUnregistration) {
    open();
    Recorder ofType8;
    Recorder ofType5;
    Recorder unknownKind;
    listen(ofType8, 2, 8);
    listen(ofType5, 2, 5);
    listen(unknownKind, 7);
    Recorder removed;
    auto handle = listen(removed);
    EXPECT_TRUE(manager->Unregister(handle));
    EXPECT_FALSE(manager->Unregister(handle));
    EXPECT_FALSE(manager->Unregister(nullptr));

    world->plug(hub, 4, finished());
    ASSERT_EQ(ofType8.await(1).size(), 1u);
    EXPECT_TRUE(ofType5.records().empty());
    EXPECT_TRUE(unknownKind.records().empty());
    EXPECT_TRUE(removed.records().empty());
}

TEST_F(DeviceManagerTest, ADriverStillLoadingIsFoundByTheRetry) {
    open();
    Recorder all;
    listen(all);
    // The customer class takes only the customer's ids: a ROM chip needs its driver's interface,
    // which shows up after the USB device.
    world->faults(hub, 1).add("driver-load-ms=5");
    world->plug(hub, 1, finished());
    auto records = all.await(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].event, DeviceManager::deviceArrival);
}

// A ROM chip is taken by its class only once its bulk-pipe driver is there.
TEST_F(DeviceManagerTest, AChipWhoseDriverLoadsWhileTheManagerOpensIsAnnouncedWhenTheDriverIsThere) {
    // The chip's USB arrival goes out before the manager listens; its driver comes after the
    // manager registered and, unless the machine stalls for half a second, after it enumerated.
    world->faults(hub, 2).add("driver-load-ms=500");
    world->plug(hub, 2, std::make_unique<RomBulkModel>());
    Recorder all;
    manager = std::make_unique<DeviceManager>();
    listen(all);
    ASSERT_EQ(manager->Open(), 0u);
    const bool loadedBeforeTheEnumeration = !(*manager)[5]->Snapshot().empty();
    ASSERT_TRUE(world->settle(std::chrono::seconds(10)));
    if (!loadedBeforeTheEnumeration) {
        auto arrival = all.await(DeviceManager::deviceArrival, 5);
        ASSERT_TRUE(arrival.has_value()) << "the chip was missed";
        EXPECT_EQ(arrival->hubIndex, 2);
    }
    ASSERT_EQ((*manager)[5]->Snapshot().size(), 1u);
    EXPECT_EQ(rootHub()->GetPort(2)->GetDeviceType(), 5);
}

TEST_F(DeviceManagerTest, ADriverSlowerThanTheRetryIsAnnouncedOnceWhenItLoads) {
    open();
    Recorder all;
    listen(all);
    // The retry comes after 10 ms at this sleep scale.
    world->faults(hub, 3).add("driver-load-ms=300");
    world->plug(hub, 3, std::make_unique<RomBulkModel>());
    auto arrival = all.await(DeviceManager::deviceArrival, 5);
    ASSERT_TRUE(arrival.has_value());
    EXPECT_EQ(arrival->hubIndex, 3);
    EXPECT_EQ(rootHub()->GetPort(3)->GetDeviceType(), 5);
    world->plug(hub, 4, finished());
    all.await(DeviceManager::deviceArrival, 8);
    EXPECT_EQ(all.events(), (std::vector<int>{1045, 1048}));
}

namespace {

// A chip of each kind the classes take on a USB arrival, by the port it goes on, and the class
// that takes it.
struct ChipKind {
    int type;
    std::unique_ptr<UsbDeviceModel> (*make)();
};
const ChipKind chipKinds[] = {
    {8, [] { return std::unique_ptr<UsbDeviceModel>(finished()); }},
    {5, [] { return std::unique_ptr<UsbDeviceModel>(std::make_unique<RomBulkModel>()); }},
    {4, [] { return std::unique_ptr<UsbDeviceModel>(std::make_unique<RomHidModel>()); }},
    {3, [] { return std::unique_ptr<UsbDeviceModel>(std::make_unique<HidRecoveryDevice>(HidRecoveryDevice::Config{})); }},
    {0, [] { return std::unique_ptr<UsbDeviceModel>(std::make_unique<RecoverySink>()); }},
};

// "\\?\usb#vid_1235&pid_0001#sim0102#{...}" names the USB device "usb\vid_1235&pid_0001\sim0102".
std::wstring instanceNamed(std::wstring path) {
    path = path.substr(4, path.rfind(L'#') - 4);
    std::replace(path.begin(), path.end(), L'#', L'\\');
    return path;
}

}  // namespace

// Sixteen chips of every kind on one hub: each arrival names one chip by its path, and the class of
// its kind holds that chip (not one of its neighbours of the same kind) on its port; arrivals and
// removals reach listeners in the order the chips came and went.
TEST_F(DeviceManagerTest, SixteenChipsArriveAndLeaveInOrderEachFoundByThePathItsArrivalNames) {
    const HubId sixteen = world->addController(16);
    open();
    Recorder all;
    listen(all);
    auto* hubs = static_cast<usb::HubMgr*>((*manager)[7]);
    const auto found = hubs->FindHubByPath(Device::NormalizePath(world->hubPath(sixteen)));
    ASSERT_NE(found, nullptr);

    std::vector<std::wstring> instances;
    for (int port = 1; port <= 16; ++port) {
        world->plug(sixteen, port, chipKinds[(port - 1) % std::size(chipKinds)].make());
        instances.push_back(instanceNamed(world->usbDevicePath(sixteen, port)));
    }
    auto records = all.await(16);
    ASSERT_EQ(records.size(), 16u);
    std::vector<Device*> arrived;
    for (int port = 1; port <= 16; ++port) {
        SCOPED_TRACE(port);
        const auto& record = records[port - 1];
        EXPECT_EQ(record.event, DeviceManager::deviceArrival);
        EXPECT_EQ(record.type, chipKinds[(port - 1) % std::size(chipKinds)].type);
        EXPECT_EQ(record.hubIndex, port);
        EXPECT_EQ(record.hub, found->path.Get());
        ASSERT_NE(record.device, nullptr);
        Device* usb = record.device->UsbDevice();
        ASSERT_NE(usb, nullptr);
        EXPECT_TRUE(devicetext::equalNoCase(usb->deviceInstanceID.Get(), instances[port - 1]));
        EXPECT_EQ(found->GetPort(port)->GetDevice(), record.device);
        EXPECT_EQ(found->GetPort(port)->GetDeviceType(), record.type);
        arrived.push_back(record.device.get());
    }

    // Both ends first, then inwards.
    std::vector<int> leaving;
    for (int low = 1, high = 16; low < high; ++low, --high) {
        leaving.push_back(high);
        leaving.push_back(low);
    }
    for (int port : leaving) world->unplug(sixteen, port);
    records = all.await(32);
    ASSERT_EQ(records.size(), 32u);
    for (std::size_t n = 0; n < leaving.size(); ++n) {
        const int port = leaving[n];
        SCOPED_TRACE(port);
        const auto& record = records[16 + n];
        EXPECT_EQ(record.event, DeviceManager::deviceRemoval);
        EXPECT_EQ(record.device.get(), arrived[port - 1]);
        EXPECT_EQ(record.type, chipKinds[(port - 1) % std::size(chipKinds)].type);
        EXPECT_EQ(record.hubIndex, port);
        EXPECT_EQ(found->GetPort(port)->GetDevice(), nullptr);
    }
}

// An arrival is looked up by the path it names: with fifteen chips of every kind present, the
// sixteenth's arrival opens none of the others (each class finds the new chip without building
// and opening every device it has).
TEST_F(DeviceManagerTest, AnArrivalOpensNoChipButTheOneItsPathNames) {
    const HubId sixteen = world->addController(16);
    open();
    Recorder all;
    listen(all);
    for (int port = 1; port <= 15; ++port) world->plug(sixteen, port, chipKinds[(port - 1) % std::size(chipKinds)].make());
    ASSERT_EQ(all.await(15).size(), 15u);
    std::vector<std::uint64_t> opens;
    for (int port = 1; port <= 15; ++port) opens.push_back(world->openCount(sixteen, port));

    for (const auto& kind : chipKinds) {
        SCOPED_TRACE(kind.type);
        const std::size_t before = all.records().size();
        world->plug(sixteen, 16, kind.make());
        auto records = all.await(before + 1);
        ASSERT_EQ(records.size(), before + 1);
        EXPECT_EQ(records.back().type, kind.type);
        EXPECT_EQ(records.back().hubIndex, 16);
        for (int port = 1; port <= 15; ++port) {
            SCOPED_TRACE(port);
            EXPECT_EQ(world->openCount(sixteen, port), opens[port - 1]);
        }
        world->unplug(sixteen, 16);
        ASSERT_EQ(all.await(before + 2).size(), before + 2);
    }
}

TEST_F(DeviceManagerTest, FindDeviceWithoutTimeOutAndWithoutAType) {
    world->plug(hub, 1, finished());
    open();
    EXPECT_EQ(manager->FindDevice(L"Vid:0x1235,Pid:0x0001"), nullptr);
    EXPECT_EQ(manager->FindDevice(L"Type:Hid,Vid:0x1235,Pid:0x0001,TimeOut:0"), nullptr);
}

TEST_F(DeviceManagerTest, APortObserverHearsEverythingWhileItsHubIsAwayAndItsHubReturning) {
    const HubId external = world->addHub(hub, 4, 2);
    open();
    auto* hubs = static_cast<usb::HubMgr*>((*manager)[7]);
    const std::wstring externalPath = Device::NormalizePath(world->hubPath(external));
    const auto found = hubs->FindHubByPath(externalPath);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetIndex(), 2);
    EXPECT_EQ(found->hubIndex.Get(), 4);
    EXPECT_EQ(rootHub()->GetPort(4)->GetName(), L"Port 4 - Hub 2");

    Recorder panel;
    DeviceManager::Observer observer;
    observer.notify = DeviceManager::NotifyFunctor(&panel, &Recorder::operator());
    observer.kind = 3;
    observer.hubName = externalPath;
    observer.hubIndex = 1;
    manager->AddObserver(observer);

    world->removeHub(external);
    auto records = panel.await(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].event, DeviceManager::hubRemoval);
    // While its hub is away the panel hears every notification, its hub's return among them.
    world->plug(hub, 1, finished());
    const HubId back = world->addHub(hub, 4, 2);
    records = panel.await(3);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].event, DeviceManager::deviceArrival);
    EXPECT_EQ(records[2].event, DeviceManager::hubArrival);
    // The same hub on the same port has the same path again; the record names the hub above it.
    EXPECT_EQ(Device::NormalizePath(world->hubPath(back)), externalPath);
    ASSERT_NE(records[2].device, nullptr);
    EXPECT_EQ(records[2].device->path.Get(), externalPath);
    EXPECT_EQ(records[2].hub, rootHub()->path.Get());
    EXPECT_EQ(records[2].hubIndex, 4);
}

TEST_F(DeviceManagerTest, FindDeviceWaitsForAnArrival) {
    open();
    std::shared_ptr<Device> found;
    std::thread caller([&] { found = manager->FindDevice(L"Type:Msc,Vid:0x1234,Pid:0x0200,TimeOut:30"); });
    (*manager)[2]->SetVidPid(usbids::updater.vendorId, usbids::updater.productId);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    world->plug(hub, 1, std::make_unique<testmodels::StorageDevice>());
    caller.join();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetDeviceType(), 2);
}

TEST_F(DeviceManagerTest, FindDeviceGivesUpWhenItsTimeOutPasses) {
    open();
    platform::kernel::ManualClockScope clock(1000);
    bool none = false;
    std::thread caller([&] { none = manager->FindDevice(L"Type:Hid,Vid:0x1234,Pid:0x0301,TimeOut:5") == nullptr; });
    clock.awaitSleepers(1);
    clock.advance(5000);
    caller.join();
    EXPECT_TRUE(none);
}

TEST_F(DeviceManagerTest, AutoPlayRejectionDeclinesTheListedDrivesThroughTheRunningObjectTable) {
    open();
    ASSERT_EQ(manager->RegisterAutoPlayRejection(true, L"EF"), S_OK);
    IMoniker* moniker = nullptr;
    ASSERT_EQ(CreateClassMoniker(GUID{0x66A32FE6, 0x229D, 0x427B, {0xA6, 0x08, 0xD2, 0x73, 0xF4, 0x0C, 0x03, 0x4C}},
                                 &moniker),
              S_OK);
    IRunningObjectTable* table = nullptr;
    ASSERT_EQ(GetRunningObjectTable(0, &table), S_OK);
    IUnknown* object = nullptr;
    ASSERT_EQ(table->GetObject(moniker, &object), S_OK);
    IQueryCancelAutoPlay* query = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IQueryCancelAutoPlay, reinterpret_cast<void**>(&query)), S_OK);
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(object->QueryInterface(GUID{1, 2, 3, {}}, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(query->AllowAutoPlay(L"E:\\", 0, L"", 0), S_FALSE);
    EXPECT_EQ(query->AllowAutoPlay(L"f:\\", 0, L"", 0), S_FALSE);
    EXPECT_EQ(query->AllowAutoPlay(L"G:\\", 0, L"", 0), S_OK);
    query->Release();
    object->Release();
    // The value the shell looks for names the class without its braces.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                            L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\AutoplayHandlers\\CancelAutoplay\\CLSID",
                            0, KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD type = 0;
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key, L"66A32FE6-229D-427B-A608-D273F40C034C", nullptr, &type, nullptr, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    RegCloseKey(key);

    EXPECT_EQ(manager->UnregisterAutoPlayRejection(), 0);
    EXPECT_EQ(table->GetObject(moniker, &object), MK_E_UNAVAILABLE);
    EXPECT_EQ(manager->UnregisterAutoPlayRejection(), 0);
    {
        platform::desktop::NoRunningObjectTableScope noTable;
        EXPECT_EQ(manager->RegisterAutoPlayRejection(true, nullptr), MK_E_UNAVAILABLE);
    }
    moniker->Release();
    table->Release();
}
