// Storage devices through the volume and disk classes, and a device that re-enumerates, end to end
// through the device manager's thread and the simulated world.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <optional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/desktop/DeviceIoControls.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Kernel.h"
#include "platform/user/ThreadQueue.h"
#include "sim/usb/FinishedDevice.h"
#include "sim/usb/UsbWorld.h"
#include "tool/devices/DeviceError.h"
#include "tool/devices/DeviceManager.h"
#include "tool/devices/Volume.h"
#include "tool/devices/VolumeDeviceClass.h"
#include "tool/devices/api/UsbIds.h"
#include "tool/devices/tests/ManagerRecorder.h"
#include "tool/devices/tests/TestModels.h"

using namespace sim::usb;

namespace {

using devicestest::Recorder;
using testmodels::StorageDevice;

class StorageTest : public ::testing::Test, public devicestest::ManagerWorld {
protected:
    // The manager's one retry for a driver still loading (1000 ms) must outlast the world's
    // driver-loading delay also on a loaded machine, or a device's class object is never built.
    void SetUp() override { platform::kernel::setSleepScale(0.1); }
    void TearDown() override {
        manager.reset();
        platform::kernel::setSleepScale(1.0);
    }
    void open() {
        manager = std::make_unique<DeviceManager>();
        ASSERT_EQ(manager->Open(), 0u);
        manager->Register(DeviceManager::NotifyFunctor(&recorder, &Recorder::operator()), 0, 0);
    }
};

}  // namespace

TEST_F(StorageTest, AStorageDevicesVolumeLeadsToItsDiskUsbDeviceHubAndPort) {
    open();
    (*manager)[2]->SetVidPid(usbids::updater.vendorId, usbids::updater.productId);
    world->plug(hub, 2, std::make_unique<StorageDevice>());
    auto arrival = recorder.await(DeviceManager::volumeArrival, 2);
    ASSERT_TRUE(arrival);
    EXPECT_EQ(arrival->hubIndex, 2);
    EXPECT_EQ(arrival->hub, Device::NormalizePath(world->hubPath(hub)));
    auto* volume = dynamic_cast<Volume*>(arrival->device.get());
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->logicalDrive.Get(), L"E:");
    EXPECT_TRUE(volume->IsUsb());
    EXPECT_EQ(volume->GetDiskNumber(), 1);
    const auto disk = volume->GetDisk();
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(disk->friendlyName.Get(), L"SIM Updater USB Device");
    EXPECT_EQ(volume->friendlyName.Get(), L"SIM Updater USB Device");
    Device* usb = volume->UsbDevice();
    ASSERT_NE(usb, nullptr);
    EXPECT_EQ(usb->deviceInstanceID.Get(), L"USB\\VID_1234&PID_0200\\SIM0102");
    EXPECT_TRUE(volume->ValidateId());

    // The port links the volume, not the disk that shares its USB device's driver key.
    EXPECT_EQ(port(2)->GetDeviceType(), 2);
    EXPECT_EQ(port(2)->GetDriveLetters(), L"E:");
    EXPECT_EQ(port(2)->GetDeviceDescription(), L"SIM Updater USB Device");
    EXPECT_THROW(volume->Compare(usb), DeviceError);
    EXPECT_EQ(volume->Compare(volume), 0);
}

TEST_F(StorageTest, VolumeBroadcastsAreDroppedWithoutAFilter) {
    open();
    world->plug(hub, 1, std::make_unique<StorageDevice>());
    ASSERT_TRUE(recorder.await(DeviceManager::deviceArrival, 5));
    ASSERT_TRUE(world->settle(std::chrono::seconds(5)));
    ASSERT_TRUE(platform::user::waitForThreadIdle(manager->GetThreadId(), std::chrono::seconds(10)));
    for (int event : recorder.events()) EXPECT_NE(event / 10, DeviceManager::volumeArrival);
}

TEST_F(StorageTest, AStorageDeviceLeavingClearsOnlyItsOwnPort) {
    // Its disk is known (the ports' first refresh looked every volume's disk up) but was never
    // found on a port: the removal that reports the disk must not take the other chips' devices
    // off their ports.
    world->plug(hub, 1, std::make_unique<FinishedDevice>(usbids::finished.vendorId, usbids::finished.productId));
    world->plug(hub, 2, std::make_unique<StorageDevice>());
    world->plug(hub, 3, std::make_unique<FinishedDevice>(usbids::finished.vendorId, usbids::finished.productId));
    ASSERT_TRUE(world->settle(std::chrono::seconds(5)));
    open();
    ASSERT_EQ(port(1)->GetDeviceType(), 8);
    ASSERT_NE(port(2)->GetDeviceType(), -1);
    ASSERT_EQ(port(3)->GetDeviceType(), 8);

    world->unplug(hub, 2);
    ASSERT_TRUE(world->settle(std::chrono::seconds(5)));
    ASSERT_TRUE(platform::user::waitForThreadIdle(manager->GetThreadId(), std::chrono::seconds(10)));
    EXPECT_EQ(port(2)->GetDeviceType(), -1);
    EXPECT_EQ(port(1)->GetDeviceType(), 8);
    EXPECT_EQ(port(3)->GetDeviceType(), 8);
}

TEST_F(StorageTest, TwoVolumesOfOneDeviceGiveTwoLettersOnItsPort) {
    open();
    (*manager)[2]->SetVidPid(usbids::updater.vendorId, usbids::updater.productId);
    world->plug(hub, 3, std::make_unique<StorageDevice>(2));
    ASSERT_TRUE(recorder.await(DeviceManager::volumeArrival, 2));
    ASSERT_TRUE(world->settle(std::chrono::seconds(5)));
    ASSERT_TRUE(platform::user::waitForThreadIdle(manager->GetThreadId(), std::chrono::seconds(10)));
    EXPECT_EQ(port(3)->GetDriveLetters(), L"E:,F:");
}

TEST_F(StorageTest, ADeviceThatRestartsLeavesAndReturnsOnItsPortWithItsNewIdentity) {
    open();
    (*manager)[2]->SetVidPid(usbids::updater.vendorId, usbids::updater.productId);
    world->plug(hub, 2, std::make_unique<StorageDevice>());
    auto volume = recorder.await(DeviceManager::volumeArrival, 2);
    ASSERT_TRUE(volume);

    // The restart: a request the device answers by leaving the bus.
    const std::wstring pipe = world->usbDevicePath(hub, 2);
    std::wstring bulk = pipe.substr(0, pipe.rfind(L'#') + 1) + L"{00873fdf-61a8-11d1-aa5e-00c04fb1728b}\\PIPE00";
    HANDLE out = CreateFileW(bulk.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    BYTE command[16] = {};
    DWORD done = 0;
    EXPECT_TRUE(WriteFile(out, command, 16, &done, nullptr));
    // The device is leaving: the next request fails as on a real system.
    EXPECT_FALSE(WriteFile(out, command, 16, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    CloseHandle(out);

    auto removed = recorder.await(DeviceManager::volumeRemoval, 2);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->device, volume->device);
    auto back = recorder.await(DeviceManager::deviceArrival, 8);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->hubIndex, 2);
    EXPECT_EQ(port(2)->GetDeviceType(), 8);
    // Removals come before the arrival: the volume, then the USB device (reported by the first
    // class that still holds an object of it).
    auto events = recorder.events();
    auto first = [&](int event) {
        return std::find_if(events.begin(), events.end(), [&](int code) { return code / 10 == event; }) - events.begin();
    };
    EXPECT_LT(first(DeviceManager::volumeRemoval), first(DeviceManager::deviceRemoval));
    EXPECT_LT(first(DeviceManager::deviceRemoval), static_cast<long>(std::find(events.begin(), events.end(),
                                                                               DeviceManager::deviceArrival * 10 + 8) -
                                                                     events.begin()));
}

TEST_F(StorageTest, EjectingAVolumeTakesItsRemovableUsbDeviceOffTheBus) {
    open();
    (*manager)[2]->SetVidPid(usbids::updater.vendorId, usbids::updater.productId);
    world->plug(hub, 1, std::make_unique<StorageDevice>());
    auto arrival = recorder.await(DeviceManager::volumeArrival, 2);
    ASSERT_TRUE(arrival);
    // The volume is not removable itself; the USB device above its disk is.
    auto& removable = arrival->device->RemovableDevices();
    ASSERT_EQ(removable.size(), 0u);
    Device* usb = arrival->device->UsbDevice();
    ASSERT_NE(usb, nullptr);
    ASSERT_EQ(usb->RemovableDevices().size(), 1u);
    EXPECT_EQ(usb->Eject(false), CR_SUCCESS);
    EXPECT_TRUE(recorder.await(DeviceManager::volumeRemoval, 2));
    ASSERT_TRUE(world->settle(std::chrono::seconds(5)));
    EXPECT_EQ(world->model(hub, 1), nullptr);
}

TEST_F(StorageTest, AReusedDriveLetterAndDiskNumberLeadToTheDeviceThatHoldsThemNow) {
    open();
    auto* volumes = static_cast<VolumeDeviceClass*>((*manager)[2]);
    volumes->SetVidPid(usbids::updater.vendorId, usbids::updater.productId);
    auto usbIdOf = [](Device* device) {
        Device* usb = device ? device->UsbDevice() : nullptr;
        return usb ? usb->deviceInstanceID.Get() : std::wstring();
    };

    world->plug(hub, 1, std::make_unique<StorageDevice>());
    auto first = recorder.await(DeviceManager::volumeArrival, 2);
    ASSERT_TRUE(first);
    auto* firstVolume = static_cast<Volume*>(first->device.get());
    ASSERT_EQ(firstVolume->logicalDrive.Get(), L"E:");
    const std::wstring firstName = firstVolume->volumeName.Get();
    ASSERT_EQ(volumes->DriveOf(firstName), L"E:");

    // The chip leaves; its letter and disk number go to a chip on another port.
    world->unplug(hub, 1);
    ASSERT_TRUE(recorder.await(DeviceManager::volumeRemoval, 2));
    EXPECT_EQ(volumes->DriveOf(firstName), L"");
    world->plug(hub, 3, std::make_unique<StorageDevice>());
    auto other = recorder.await(DeviceManager::volumeArrival, 2, 2);
    ASSERT_TRUE(other);
    auto* otherVolume = static_cast<Volume*>(other->device.get());
    EXPECT_EQ(otherVolume->logicalDrive.Get(), L"E:");
    EXPECT_EQ(otherVolume->GetDiskNumber(), 1);
    EXPECT_EQ(other->hubIndex, 3);
    EXPECT_EQ(usbIdOf(otherVolume), L"USB\\VID_1234&PID_0200\\SIM0103");
    volumes->BuildDriveMap();
    EXPECT_EQ(volumes->DriveOf(firstName), L"");
    EXPECT_EQ(volumes->DriveOf(otherVolume->volumeName.Get()), L"E:");

    // The first chip comes back under the next free letter and disk number.
    world->plug(hub, 1, std::make_unique<StorageDevice>());
    auto back = recorder.await(DeviceManager::volumeArrival, 2, 3);
    ASSERT_TRUE(back);
    auto* backVolume = static_cast<Volume*>(back->device.get());
    EXPECT_EQ(back->hubIndex, 1);
    EXPECT_EQ(backVolume->logicalDrive.Get(), L"F:");
    EXPECT_EQ(backVolume->GetDiskNumber(), 2);
    EXPECT_EQ(usbIdOf(backVolume), L"USB\\VID_1234&PID_0200\\SIM0101");
    EXPECT_EQ(usbIdOf(otherVolume), L"USB\\VID_1234&PID_0200\\SIM0103");
    ASSERT_NE(backVolume->GetDisk(), nullptr);
    EXPECT_EQ(backVolume->GetDisk()->driveNumber.Get(), 2);
    EXPECT_EQ(usbIdOf(backVolume->GetDisk().get()), L"USB\\VID_1234&PID_0200\\SIM0101");

    ASSERT_TRUE(world->settle(std::chrono::seconds(5)));
    ASSERT_TRUE(platform::user::waitForThreadIdle(manager->GetThreadId(), std::chrono::seconds(10)));
    EXPECT_EQ(port(1)->GetDriveLetters(), L"F:");
    EXPECT_EQ(port(3)->GetDriveLetters(), L"E:");
}

// An update operation talks to its volume until its command returns, also when the chip has left
// meanwhile (it restarts as soon as its updater has taken the command), and the letter the chip
// left goes to the next chip's volume at once. The departed volume stays the object its holder
// knows until its own device comes back.
TEST_F(StorageTest, AVolumeThatLeftOutlivesAnotherDeviceTakingItsLetter) {
    open();
    (*manager)[2]->SetVidPid(usbids::updater.vendorId, usbids::updater.productId);
    world->plug(hub, 1, std::make_unique<StorageDevice>());
    auto first = recorder.await(DeviceManager::volumeArrival, 2);
    ASSERT_TRUE(first);
    Device* held = first->device.get();
    const std::wstring heldPath = held->path.Get();
    ASSERT_EQ(static_cast<Volume*>(held)->logicalDrive.Get(), L"E:");

    world->unplug(hub, 1);
    ASSERT_TRUE(recorder.await(DeviceManager::volumeRemoval, 2));
    world->plug(hub, 3, std::make_unique<StorageDevice>());
    auto other = recorder.await(DeviceManager::volumeArrival, 2, 2);
    ASSERT_TRUE(other);
    ASSERT_EQ(static_cast<Volume*>(other->device.get())->logicalDrive.Get(), L"E:");
    EXPECT_EQ(held->path.Get(), heldPath);

    // Its own device back: a new object of the same volume, under the next free letter.
    world->plug(hub, 1, std::make_unique<StorageDevice>());
    auto back = recorder.await(DeviceManager::volumeArrival, 2, 3);
    ASSERT_TRUE(back);
    EXPECT_NE(back->device.get(), held);
    EXPECT_EQ(back->device->path.Get(), heldPath);
    EXPECT_EQ(static_cast<Volume*>(back->device.get())->logicalDrive.Get(), L"F:");
}

namespace {

// Sixteen storage chips that leave and come back over and over, as sixteen panels' chips restart
// at once, while a thread per port does what an operation and its panel do with the port's
// volume: take its disk, read through it, and refresh the disk class (which lets go of the disks
// of chips that left).
// Waits (real time, a bounded while) until the predicate holds.
template <class Predicate>
bool eventually(Predicate holds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!holds()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class SixteenPortsStress : public ::testing::Test, public devicestest::ManagerWorld {
protected:
    static constexpr int ports = 16;
    SixteenPortsStress() : devicestest::ManagerWorld(ports) {}
    void SetUp() override { platform::kernel::setSleepScale(0.1); }
    void TearDown() override {
        manager.reset();
        platform::kernel::setSleepScale(1.0);
    }
};

}  // namespace

// Every disk and volume a thread holds stays whole while it holds it, whatever other threads'
// refreshes and the chips' re-enumerations do meanwhile (the sanitizers watch).
TEST_F(SixteenPortsStress, DisksAndVolumesLiveAsLongAsTheirHoldersWhileRefreshesAndReEnumerationsRun) {
    for (int n = 1; n <= ports; ++n) world->plug(hub, n, std::make_unique<StorageDevice>());
    ASSERT_TRUE(world->settle(std::chrono::seconds(10)));
    manager = std::make_unique<DeviceManager>();
    ASSERT_EQ(manager->Open(), 0u);
    (*manager)[2]->SetVidPid(usbids::updater.vendorId, usbids::updater.productId);
    DeviceClass* disks = (*manager)[1];

    constexpr int rounds = 8;
    constexpr int passesPerRound = 6;
    std::vector<std::atomic<int>> reads(ports + 1);
    std::vector<std::atomic<bool>> done(ports + 1);
    std::vector<std::thread> threads;
    for (int n = 1; n <= ports; ++n) {
        // The chip restarts once its port's reader has gone through its volume a few times.
        threads.emplace_back([&, n] {
            for (int round = 1; round <= rounds; ++round) {
                const bool read = eventually([&] { return reads[n] >= round * passesPerRound; });
                EXPECT_TRUE(read) << "port " << n << ", round " << round;
                if (!read) break;
                world->unplug(hub, n);
                world->plug(hub, n, std::make_unique<StorageDevice>());
            }
            done[n] = true;
        });
        threads.emplace_back([&, n] {
            const auto mine = port(n);
            while (!done[n]) {
                auto device = mine->GetDevice();
                auto* volume = device ? dynamic_cast<Volume*>(&*device) : nullptr;
                auto disk = volume ? volume->GetDisk() : nullptr;
                disks->Refresh();
                if (!disk) continue;
                disk->friendlyName.Get();
                disk->driveNumber.Get();
                disk->UsbDevice();
                volume->friendlyName.Get();
                volume->UsbDevice();
                ++reads[n];
            }
        });
    }
    for (auto& thread : threads) thread.join();
}
