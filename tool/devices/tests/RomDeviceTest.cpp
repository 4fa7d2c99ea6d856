// A chip in its ROM boot loader on bulk pipes, end to end through the device manager's thread and
// the simulated world: the ROM device the manager announces loads an updater, the chip returns
// as an updater volume on the same port, an update runs over the update transport protocol and
// the chip comes back finished; and what the ROM path does with faults, kernels and resets.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/Bytes.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Threads.h"
#include "sim/usb/BootImageBuilder.h"
#include "sim/usb/FinishedDevice.h"
#include "sim/usb/RomModels.h"
#include "sim/usb/UpdaterModel.h"
#include "sim/usb/UsbWorld.h"
#include "testsupport/TempDir.h"
#include "tool/devices/BoundedIo.h"
#include "tool/devices/DeviceManager.h"
#include "tool/devices/KtHidDevice.h"
#include "tool/devices/KtRomDevice.h"
#include "tool/devices/UpdateTransportProtocol.h"
#include "tool/devices/UsbHubMgr.h"
#include "tool/devices/Volume.h"
#include "tool/devices/api/QsFwComponent.h"
#include "tool/devices/api/UsbIds.h"
#include "tool/devices/tests/ManagerRecorder.h"

using namespace sim::usb;
using devicestest::Recorder;
using testimages::DcdBuilder;
using testimages::ImageKind;
using testimages::IvtImage;

namespace {

constexpr int hidRomType = 4;
constexpr int romType = 5;
constexpr int volumeType = 2;
constexpr int finishedType = 8;

// An updater (or other) image as the ROM of chip type 8 boots it: an IVT 0x400 into the file with
// a DCD that sets two registers.
IvtImage bootImage(ImageKind kind) {
    IvtImage image;
    image.ivtOffset = 0x400;
    image.self = 0x00910400;
    image.codeOffset = 0x800;
    image.size = 0x1000;
    image.kind = kind;
    image.dcd = DcdBuilder().write(0x020C4068, 0xFFFFFFFF).write(0x021B0000, 0x84180000).bytes();
    return image;
}

class RomDeviceTest : public ::testing::Test, public devicestest::ManagerWorld {
protected:
    RomDeviceTest() {
        // The manager's one retry for a driver still loading (1000 ms) must outlast the world's
        // driver-loading delay also on a loaded machine.
        platform::kernel::setSleepScale(0.1);
        boundedio::SetTimeout(2000);
    }
    ~RomDeviceTest() override {
        if (manager) manager->Close();
        boundedio::SetTimeout(30000);
        platform::kernel::setSleepScale(1.0);
    }

    // Plugs a ROM chip (with the port's faults) and starts the manager with the volume class
    // filtered on the updater's ids, as the update operation sets it; returns the ROM device the
    // manager announced on the port.
    KtRomDevice* plugRom(int port, const std::vector<std::string>& faults = {}, RomBootDevice::Config config = {}) {
        auto model = std::make_unique<RomBulkModel>(config);
        rom = model->sharedDevice();
        return dynamic_cast<KtRomDevice*>(plug(port, std::move(model), romType, faults));
    }
    KtHidDevice* plugHidRom(int port, RomHidModel::Config config, const std::vector<std::string>& faults = {}) {
        auto model = std::make_unique<RomHidModel>(config);
        hidRom = model->sharedDevice();
        return dynamic_cast<KtHidDevice*>(plug(port, std::move(model), hidRomType, faults));
    }
    // Plugs the model (with the port's faults) and starts the manager with the volume class
    // filtered on the updater's ids; returns the device of the class the manager has on the port.
    Device* plug(int port, std::unique_ptr<UsbDeviceModel> model, int type, const std::vector<std::string>& faults) {
        for (const auto& fault : faults) world->faults(hub, port).add(fault);
        world->plug(hub, port, std::move(model));
        // The chip was on the desk before the manager starts: its driver has loaded, so the
        // manager's first lists hold it and the recorder hears only what the test makes happen.
        world->settle(std::chrono::seconds(10));
        manager = std::make_unique<DeviceManager>();
        EXPECT_EQ(manager->Open(), 0u);
        (*manager)[volumeType]->SetVidPid(usbids::updater.vendorId, usbids::updater.productId);
        manager->Register(DeviceManager::NotifyFunctor(&recorder, &Recorder::operator()), 0, 0);
        world->settle(std::chrono::seconds(10));
        for (const auto& device : (*manager)[type]->Snapshot()) {
            if (device->GetHubIndex() == port) return device.get();
        }
        auto arrival = recorder.await(DeviceManager::deviceArrival, type);
        return arrival ? arrival->device.get() : nullptr;
    }

    // The chip of class `type` leaves the port and its updater's volume arrives on the same port;
    // the volume, or null.
    Volume* restartedAsUpdater(int type, int port) {
        auto removed = recorder.await(DeviceManager::deviceRemoval, type);
        auto arrival = recorder.await(DeviceManager::volumeArrival, volumeType);
        if (!removed || !arrival) {
            ADD_FAILURE() << "no removal of the chip or no arrival of the volume";
            return nullptr;
        }
        EXPECT_EQ(removed->hubIndex, port);
        EXPECT_EQ(arrival->hubIndex, port);
        EXPECT_EQ(arrival->hub, Device::NormalizePath(world->hubPath(hub)));
        return dynamic_cast<Volume*>(arrival->device.get());
    }

    std::wstring file(const std::string& name, const std::vector<BYTE>& bytes) {
        std::ofstream(dir.path() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return (dir.path() / name).wstring();
    }
    std::wstring text(const std::string& name, const std::string& content) {
        return file(name, std::vector<BYTE>(content.begin(), content.end()));
    }
    DWORD word(DWORD address) { return platform::loadLe32(rom->memory(address, 4).data()); }

    std::shared_ptr<RomBootDevice> rom;
    std::shared_ptr<RomHidDevice> hidRom;
    testsupport::TempDir dir;
};

}  // namespace

TEST_F(RomDeviceTest, AWholeUpdateFromTheRomThroughTheUpdaterBackAsFinishedOnTheSamePort) {
    KtRomDevice* device = plugRom(2);
    ASSERT_NE(device, nullptr) << "the manager announces the chip";
    EXPECT_EQ(device->GetHubIndex(), 2);
    EXPECT_EQ(device->ChipType(), 8);
    EXPECT_EQ(device->maxPacketSize.Get(), 64);
    EXPECT_EQ(port(2)->GetDeviceType(), romType);

    // The ROM download: memory from a script, the updater's boot image, the jump.
    const std::wstring script = text("init.xml",
                                     "<UCL><CMD type=\"push\" addr=\"0x021B0004\" data=\"0x00020036\" format=\"32\"/>"
                                     "<CMD addr=\"0x021B0008\" data=\"17\" format=\"16\"/></UCL>");
    ASSERT_EQ(device->InitMemoryDevice(script), 1);
    EXPECT_EQ(word(0x021B0004), 0x00020036u);
    EXPECT_EQ(word(0x021B0008) & 0xFFFF, 17u);
    EXPECT_EQ(word(0x70000000), 1u) << "the chip type's init-done address";
    ASSERT_EQ(device->DownloadImage(file("updater.imx", bootImage(ImageKind::updater).bytes())), 1);
    EXPECT_EQ(word(0x020C4068), 0xFFFFFFFFu) << "the image's DCD";
    ASSERT_EQ(device->Jump(), 1);

    // The ROM leaves; the updater's volume arrives on the same hub port.
    Volume* volume = restartedAsUpdater(romType, 2);
    ASSERT_NE(volume, nullptr);
    ASSERT_TRUE(world->settle(std::chrono::seconds(10)));
    EXPECT_EQ(port(2)->GetDeviceType(), volumeType);
    auto* updater = world->modelAs<UpdaterModel>(hub, 2);
    ASSERT_NE(updater, nullptr);
    const auto updaterDevice = updater->sharedDevice();

    // The update over the update transport protocol: erase, write, dump, drop.
    UpdateTransportProtocol utp(std::dynamic_pointer_cast<Volume>(port(2)->GetDevice()));
    EXPECT_EQ(utp.UtpCommand(L"erase"), 0);
    const std::vector<BYTE> firmware = testimages::firmwareImage(300000);
    std::vector<Device::NotifyStruct> reports;
    Device::NotifyFunctor listener([&](const Device::NotifyStruct& r) { reports.push_back(r); });
    EXPECT_EQ(utp.UtpWrite(L"load @FILESIZE", file("firmware.sb", firmware), listener), 0);
    EXPECT_EQ(updaterDevice->stored("load 300000"), firmware);
    EXPECT_EQ(utp.UtpRead(L"dump", (dir.path() / "dump.bin").wstring(), listener), 0);
    std::ifstream dumped(dir.path() / "dump.bin", std::ios::binary);
    EXPECT_EQ(std::vector<BYTE>(std::istreambuf_iterator<char>(dumped), {}), firmware);
    EXPECT_FALSE(reports.empty());
    EXPECT_EQ(utp.UtpDrop(L"reboot"), -1);
    utp.Close();

    // Back as finished, on the same port.
    auto finished = recorder.await(DeviceManager::deviceArrival, finishedType);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->hubIndex, 2);
    ASSERT_TRUE(world->settle(std::chrono::seconds(10)));
    EXPECT_NE(world->modelAs<FinishedDevice>(hub, 2), nullptr);
    EXPECT_EQ(port(2)->GetDeviceType(), finishedType);
    EXPECT_TRUE(recorder.await(DeviceManager::volumeRemoval, volumeType));
}

TEST_F(RomDeviceTest, TheUpdatersChipResetAndTheDriverResetBringTheRomBack) {
    KtRomDevice* device = plugRom(3);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->DownloadImage(file("updater.imx", bootImage(ImageKind::updater).bytes())), 1);
    ASSERT_EQ(device->Jump(), 1);
    Volume* volume = restartedAsUpdater(romType, 3);
    ASSERT_NE(volume, nullptr);
    ASSERT_TRUE(world->settle(std::chrono::seconds(10)));
    EXPECT_EQ(volume->ResetChip(), 0u);

    // (The first ROM was there before the manager started: no arrival of it was broadcast.)
    auto again = recorder.await(DeviceManager::deviceArrival, romType);
    ASSERT_TRUE(again) << "the ROM is back";
    EXPECT_EQ(again->hubIndex, 3);
    ASSERT_TRUE(world->settle(std::chrono::seconds(10)));
    auto* back = dynamic_cast<KtRomDevice*>(again->device.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->ChipType(), 8);

    // The driver's reset: the chip leaves and a fresh ROM arrives on the port.
    EXPECT_EQ(back->ResetDevice(), 0);
    auto fresh = recorder.await(DeviceManager::deviceArrival, romType, 2);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->hubIndex, 3);
}

TEST_F(RomDeviceTest, ARamKernelAnswersStatusFlashSizeAndProgramsWithReadBack) {
    RomBootDevice::Config config;
    config.flashKilobytes = 2048;
    KtRomDevice* device = plugRom(1, {}, config);
    ASSERT_NE(device, nullptr);

    std::string status;
    DWORD length = 99;
    DWORD code = 99;
    ASSERT_EQ(device->GetStatus(status, length, code), 0);
    EXPECT_EQ(length, 0u) << "the ROM itself answered";
    EXPECT_EQ(device->SecurityMode(), 0x12343412u);

    QsFwComponent kernel(file("kernel.bin", testimages::ramKernelImage(0x800)),
                         QsFwComponent::sourceFile);
    DownloadParameters load;
    load.address = 0x20000000;
    load.jumpSection = 0xAA;
    ASSERT_EQ(device->DownloadFirmware(load, kernel, Device::NotifyFunctor([](const Device::NotifyStruct&) {
                  ADD_FAILURE() << "ROM downloads report no progress";
              })),
              1);
    ASSERT_EQ(device->Jump(), 1);
    EXPECT_TRUE(rom->kernelRunning());

    ASSERT_EQ(device->GetStatus(status, length, code), 0);
    EXPECT_EQ(status, "RAM kernel ready");
    EXPECT_EQ(length, status.size());
    EXPECT_EQ(device->SendRklCommand(6, 0, 0, 0).length, 2048u);

    std::string flash(3000, '\0');
    for (std::size_t i = 0; i < flash.size(); ++i) flash[i] = static_cast<char>(i * 13);
    std::istringstream stream(flash);
    ASSERT_EQ(device->ProgramFlash(stream, 0x1000, 5, 0x10000, Device::NotifyFunctor([](const Device::NotifyStruct&) {})), 1);
    const auto kept = rom->flash(0x1000, flash.size());
    EXPECT_EQ(std::string(kept.begin(), kept.end()), flash);
    EXPECT_EQ(rom->flash(0x1000 + 3000, 72), std::vector<BYTE>(72, 0)) << "rounded up to 512 with zeros";
}

struct RomFaultCase {
    const char* fault;
    int download;  // DownloadImage's result
    int jump;      // Jump's result (when the download succeeded)
    bool leaves;   // the chip left the bus on its own
    bool reads;    // a memory read still succeeds afterwards
};

class RomFaultTest : public RomDeviceTest, public ::testing::WithParamInterface<RomFaultCase> {};

TEST_P(RomFaultTest, FaultsReachTheCallerAsTheStepsResult) {
    const RomFaultCase& c = GetParam();
    KtRomDevice* device = plugRom(4, {c.fault});
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->DownloadImage(file("updater.imx", bootImage(ImageKind::updater).bytes())), c.download);
    if (c.download == 1) {
        EXPECT_EQ(device->Jump(), c.jump);
    }
    if (c.leaves) {
        auto removed = recorder.await(DeviceManager::deviceRemoval, romType);
        ASSERT_TRUE(removed);
        EXPECT_EQ(removed->hubIndex, 4);
        ASSERT_TRUE(world->settle(std::chrono::seconds(10)));
        EXPECT_EQ(world->model(hub, 4), nullptr);
    } else {
        ASSERT_TRUE(world->settle(std::chrono::seconds(10)));
        EXPECT_NE(world->modelAs<RomBulkModel>(hub, 4), nullptr) << "the chip stays in its ROM";
        BYTE bytes[8] = {};
        EXPECT_EQ(device->ReadMemory(0x70000000, sizeof bytes, bytes), c.reads ? 1 : 0);
    }
}

TEST_F(RomDeviceTest, AChipWithoutAPacketSizeKeepsNoInitDoneAddressAndStillLoads) {
    RomBootDevice::Config config;
    config.packetSize = 0;
    KtRomDevice* device = plugRom(1, {}, config);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->maxPacketSize.Get(), 0);
    ASSERT_EQ(device->InitMemoryDevice(text("empty.xml", "<UCL/>")), 1);
    EXPECT_EQ(word(0x70000000), 0u) << "the init-done address stays 0 for the object's life";
    EXPECT_EQ(word(0), 1u);
    ASSERT_EQ(device->DownloadImage(file("updater.imx", bootImage(ImageKind::updater).bytes())), 1);
    // Without a packet size the data goes in pieces of 32 bytes (the image is 4 KiB).
    for (std::size_t size : rom->outWrites()) EXPECT_LE(size, 32u);
    ASSERT_EQ(device->Jump(), 1);
    EXPECT_NE(restartedAsUpdater(romType, 1), nullptr);
}

TEST_F(RomDeviceTest, AChipAnsweringInSmallPiecesIsReadUntilEveryByteIsIn) {
    KtRomDevice* device = plugRom(2, {"short-reads=3"});
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->DownloadImage(file("updater.imx", bootImage(ImageKind::updater).bytes())), 1);
    BYTE bytes[40] = {};
    ASSERT_EQ(device->ReadMemory(0x00910400, sizeof bytes, bytes), 1);
    EXPECT_EQ(std::vector<BYTE>(bytes, bytes + sizeof bytes), rom->memory(0x00910400, sizeof bytes));
    EXPECT_EQ(platform::loadLe32(bytes), 0x402000D1u) << "the IVT, read in pieces";
    ASSERT_EQ(device->Jump(), 1);
    EXPECT_NE(restartedAsUpdater(romType, 2), nullptr) << "the updater started";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RomFaultTest,
    ::testing::Values(RomFaultCase{"silent-from=1", 0, 0, false, false},             // no answer: 121 ends the step
                      RomFaultCase{"security-word=0x11111111", 0, 0, false, false},  // write-file refused
                      RomFaultCase{"status-word=0x00000001", 0, 0, false, true},     // the DCD's writes fail
                      RomFaultCase{"completion-word=0x11111111", 1, 0, false, true},
                      RomFaultCase{"unplug-at-transfer=6", 0, 0, true, false}));     // gone mid-download: 1167

// ----- the ROM as a HID device -----

RomHidModel::Config hidChip(int chipType, std::size_t input = 65, std::size_t output = 1025) {
    RomHidModel::Config config;
    config.chipType = chipType;
    config.device.inputLength = input;
    config.device.outputLength = output;
    return config;
}

TEST_F(RomDeviceTest, AHidRomLoadsAnUpdaterWhoseVolumeArrivesOnTheSamePort) {
    KtHidDevice* device = plugHidRom(3, hidChip(1));
    ASSERT_NE(device, nullptr) << "the manager announces the chip";
    EXPECT_EQ(device->GetHubIndex(), 3);
    EXPECT_EQ(device->ChipType(), 1);

    ASSERT_EQ(device->DownloadImage(file("updater.imx", bootImage(ImageKind::updater).bytes())), 1);
    const auto writes = hidRom->dcdWrites();
    ASSERT_EQ(writes.size(), 2u) << "a type-1 chip gets the DCD as entries";
    EXPECT_EQ(writes[0][1], 0x020C4068u);
    ASSERT_EQ(device->Jump(), 1);
    EXPECT_NE(restartedAsUpdater(hidRomType, 3), nullptr);
}

TEST_F(RomDeviceTest, AHidRomsChipTypeComesFromTheProductIdOfItsPath) {
    EXPECT_EQ(KtHidDevice::ChipTypeOfPath(L"\\\\.\\hid#vid_1234&pid_0401#sim0402#{4d1e55b2-f16f-11cf-88cb-001111000030}"), 1)
        << "an instance number is no product id";
    EXPECT_EQ(KtHidDevice::ChipTypeOfPath(L"\\\\.\\hid#vid_1234&pid_0402#sim0101#{x}"), 2);
    EXPECT_EQ(KtHidDevice::ChipTypeOfPath(L"\\\\.\\HID#VID_1234&PID_0403#SIM0101#{x}"), 3);
    EXPECT_EQ(KtHidDevice::ChipTypeOfPath(L"\\\\.\\hid#vid_1234&pid_0404#sim0101#{x}"), 4);
    KtHidDevice* device = plugHidRom(1, hidChip(3));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->ChipType(), 3);
}

struct HidFaultCase {
    const char* name;
    std::size_t input;
    std::size_t output;
    const char* fault;
    bool leaves;
};

class HidRomFaultTest : public RomDeviceTest, public ::testing::WithParamInterface<HidFaultCase> {};

TEST_P(HidRomFaultTest, FailsTheLoadWithoutBlocking) {
    const HidFaultCase& c = GetParam();
    boundedio::SetTimeout(300);
    std::vector<std::string> faults;
    if (*c.fault) faults.push_back(c.fault);
    KtHidDevice* device = plugHidRom(2, hidChip(2, c.input, c.output), faults);
    ASSERT_NE(device, nullptr);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(device->DownloadImage(file("updater.imx", bootImage(ImageKind::updater).bytes())), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    if (c.leaves) {
        EXPECT_TRUE(recorder.await(DeviceManager::deviceRemoval, hidRomType));
    } else {
        EXPECT_EQ(hidRom->commands().empty(), c.input < 5 || c.output < 17) << "too short reports send nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, HidRomFaultTest,
    ::testing::Values(HidFaultCase{"silent", 65, 1025, "silent-from=1", false},  // reads end after the bound
                      HidFaultCase{"wrongSecurity", 65, 1025, "security-word=0x11111111", false},
                      HidFaultCase{"shortInput", 4, 1025, "", false},
                      HidFaultCase{"shortOutput", 65, 16, "", false},
                      HidFaultCase{"unplugged", 65, 1025, "unplug-at-transfer=3", true}),
    [](const ::testing::TestParamInfo<HidFaultCase>& info) { return std::string(info.param.name); });
