// The HID command transport end to end: the real device manager finds a simulated recovery chip
// on a hub port, and its HidDevice talks to the chip's boot loader and programming image in
// whole reports.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "platform/kernel/UniqueHandle.h"
#include "platform/kernel/Bytes.h"
#include "platform/user/Messages.h"
#include "sim/usb/HidRecoveryDevice.h"
#include "sim/usb/ImageMarker.h"
#include "testsupport/TempDir.h"
#include "tool/devices/HidDevice.h"
#include "tool/devices/QsPitc.h"
#include "tool/devices/api/HidDownloadFw.h"
#include "tool/devices/api/HidInquiry.h"
#include "tool/devices/api/HidPitcInquiry.h"
#include "tool/devices/api/HidPitcReadWrite.h"
#include "tool/devices/api/HidPlainCommand.h"
#include "tool/devices/api/HidRequestSense.h"
#include "tool/devices/api/UsbIds.h"
#include "tool/devices/tests/UpdaterWorld.h"

namespace {

using sim::usb::HidRecoveryDevice;
using Bytes = std::vector<BYTE>;

constexpr int port = 2;
constexpr int hidClass = 3;

// An image the simulated loader accepts as `kind`: filler around the marker.
Bytes image(testimages::ImageKind kind, std::size_t size = 3000) {
    Bytes bytes(size, 0x5A);
    const auto marker = testimages::ImageMarker::bytes(kind);
    std::copy(marker.begin(), marker.end(), bytes.begin() + 16);
    return bytes;
}

class HidDeviceTest : public ::testing::Test {
protected:
    ~HidDeviceTest() override { platform::kernel::setSleepScale(1.0); }

    // Plugs a recovery chip with `config` and the port's `faults`, and waits for its HidDevice.
    HidDevice* plug(HidRecoveryDevice::Config config = {}, std::vector<std::string> faults = {}) {
        platform::kernel::setSleepScale(0.01);
        auto model = std::make_unique<HidRecoveryDevice>(config);
        chip = model.get();
        for (const auto& fault : faults) rig.world->faults(rig.root, port).add(fault);
        rig.world->plug(rig.root, port, std::move(model));
        rig.open();
        return waitForDevice();
    }

    // The test holds the device as its users do: the class lets go of it once the chip leaves.
    HidDevice* waitForDevice() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            for (const auto& d : (*rig.manager)[hidClass]->Snapshot()) {
                if (auto hid = std::dynamic_pointer_cast<HidDevice>(d)) {
                    held = std::move(hid);
                    return held.get();
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return nullptr;
    }

    // The records the device reports while `body` runs.
    template <class Body>
    std::vector<Device::NotifyStruct> recorded(HidDevice& device, Body body) {
        std::vector<Device::NotifyStruct> records;
        auto handle = device.Register(Device::NotifyFunctor([&](const Device::NotifyStruct& r) { records.push_back(r); }));
        body();
        device.Unregister(handle);
        return records;
    }

    std::wstring writeFile(const Bytes& bytes) {
        const auto file = dir.path() / "image.sb";
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return file.wstring();
    }

    devicestest::UpdaterWorld rig{4};
    std::shared_ptr<HidDevice> held;
    HidRecoveryDevice* chip = nullptr;
    testsupport::TempDir dir;
};

TEST_F(HidDeviceTest, ACommandGoesOutAsReportsAndItsAnswerComesBack) {
    HidDevice* device = plug();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetOpenError(), 0u);
    api::HidInquiry inquiry(api::HidInquiry::InfoPage_Chip, 0);
    BYTE status = 0xFF;
    auto records = recorded(*device, [&] { EXPECT_EQ(device->SendCommand(inquiry, &status), 0u); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(inquiry.GetChipId(), 0x3780);
    EXPECT_EQ(inquiry.GetRomVersion(), 0x0100);
    EXPECT_EQ(device->GetResponseText(), L"HID Status: PASSED(0x00)\r\n");

    // The command report as the device received it.
    const Bytes report = chip->reports().back();
    ASSERT_EQ(report.size(), 1025u);
    EXPECT_EQ(report[0], 1);
    EXPECT_EQ(std::string(report.begin() + 1, report.begin() + 5), "ZOVA");
    EXPECT_EQ(platform::loadLe32(&report[5]), inquiry.GetTag());
    EXPECT_NE(inquiry.GetTag(), 0u);
    EXPECT_EQ(platform::loadLe32(&report[9]), 8u);
    EXPECT_EQ(report[13], 0x80);
    EXPECT_EQ(Bytes(report.begin() + 16, report.begin() + 32),
              Bytes(inquiry.GetCdb(), inquiry.GetCdb() + 16));
    EXPECT_TRUE(std::all_of(report.begin() + 32, report.end(), [](BYTE b) { return b == 0xDB; }));

    // Progress: the start, one data report, the end.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].text, L"Inquiry");
    EXPECT_EQ(records[0].direction, 1);
    EXPECT_EQ(records[0].maximum, 8);
    EXPECT_EQ(records[1].position, 8);
    EXPECT_FALSE(records[2].inProgress);
    EXPECT_EQ(records[2].error, 0);

    // Every command takes the next tag.
    api::HidZovaRequestSense sense;
    EXPECT_EQ(device->SendCommand(sense), 0u);
    EXPECT_EQ(sense.GetTag(), inquiry.GetTag() + 1);
}

TEST_F(HidDeviceTest, AProgrammingImageIsDownloadedAndAnswersItsOwnProtocol) {
    HidRecoveryDevice::Config config;
    config.outputLength = 33;  // 32 bytes of data per report
    HidDevice* device = plug(config);
    ASSERT_NE(device, nullptr);
    QsPitc pitc(*device, writeFile(image(testimages::ImageKind::programmingImage, 100)), 0, 0);
    ASSERT_EQ(pitc.GetImage().GetLoadError(), 0u);
    std::vector<std::int32_t> positions;
    Device::NotifyFunctor progress([&](const Device::NotifyStruct& r) { positions.push_back(r.position); });
    EXPECT_EQ(pitc.DownloadPitc(progress), 0u);
    EXPECT_EQ(pitc.GetResponseText(), L"OK");
    EXPECT_EQ(chip->downloaded(), image(testimages::ImageKind::programmingImage, 100));
    EXPECT_EQ(chip->mode(), HidRecoveryDevice::Mode::programmingImage);
    // 100 bytes in reports of 32: the last position is the size, not 128.
    EXPECT_EQ(positions, (std::vector<std::int32_t>{0, 32, 64, 96, 100, 100}));
    // A data-out report: id, data, filler 0xFF.
    const Bytes last = chip->reports().back();
    EXPECT_EQ(last[0], 2);
    EXPECT_EQ(last[4], 0x5A);  // byte 99 of the image
    EXPECT_EQ(last[5], 0xFF);

    api::HidPitcInquiry inquiry(api::HidPitcInquiry::InfoPage_Pitc, 0);
    EXPECT_EQ(pitc.SendCommand(inquiry), 0u);
    EXPECT_EQ(pitc.GetResponseText(), L"PITC ID: 0x0000002A\r\nPITC Version: 001.002.003\r\n");
    const Bytes command = chip->reports().back();
    EXPECT_EQ(command[0], 5);
    EXPECT_EQ(std::string(command.begin() + 1, command.begin() + 5), "PITC");

    api::HidTestUnitReady ready;
    EXPECT_EQ(pitc.SendCommand(ready), 0u);
    EXPECT_EQ(pitc.GetResponseText(), L"OK");
}

TEST_F(HidDeviceTest, WritesAndReadsSpanSeveralReports) {
    HidRecoveryDevice::Config config;
    config.outputLength = 33;
    HidDevice* device = plug(config);
    ASSERT_NE(device, nullptr);
    api::HidDownloadFw download(image(testimages::ImageKind::programmingImage).data(), 3000);
    ASSERT_EQ(device->SendCommand(download), 0u);

    Bytes data(100);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 7);
    api::HidPitcWrite write(0x2000, 100, 0, data.data(), 100);
    BYTE status = 0xFF;
    EXPECT_EQ(device->SendCommand(write, &status), 0u);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(chip->memory(0x2000, 100), data);

    // 100 bytes in input reports of 65: two reports, the second brings 36 bytes.
    api::HidPitcRead read(0x2000, 100, 0, 1);
    auto records = recorded(*device, [&] { EXPECT_EQ(device->SendCommand(read, &status), 0u); });
    EXPECT_EQ(read.GetResponseData(), data);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[1].position, 64);
    EXPECT_EQ(records[2].position, 100);
}

TEST_F(HidDeviceTest, AFailedStatusBringsTheSenseOfTheDevice) {
    HidDevice* device = plug();
    ASSERT_NE(device, nullptr);
    // An image without a marker does not decrypt.
    QsPitc pitc(*device, writeFile(Bytes(500, 0x11)), 0, 0);
    Device::NotifyFunctor none([](const Device::NotifyStruct&) {});
    EXPECT_EQ(pitc.DownloadPitc(none), 0x00020003u);
    const std::wstring& text = pitc.GetResponseText();
    EXPECT_EQ(text.rfind(L"OKSCSI Status: GOOD(0x00)\r\n", 0), 0u) << std::string(text.begin(), text.end());
    EXPECT_NE(text.find(L"\r\nSense Code (0x00020003) - "), std::wstring::npos);
    EXPECT_EQ(device->GetResponseText(), L"HID Status: PASSED(0x00)\r\n") << "the request sense passed";
    EXPECT_EQ(chip->mode(), HidRecoveryDevice::Mode::bootLoader);

    // An inquiry for a page the loader does not have fails; the status says so.
    api::HidInquiry inquiry(7, 0);
    BYTE status = 0;
    EXPECT_EQ(device->SendCommand(inquiry, &status), 0u);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(device->GetResponseText(), L"HID Status: FAILED(0x01)\r\n");
    api::HidZovaRequestSense sense;
    EXPECT_EQ(device->SendCommand(sense), 0u);
    EXPECT_EQ(sense.GetSenseCode(), 0x00010001u);
}

TEST_F(HidDeviceTest, StatusReportsAreJudgedByIdAndTag) {
    HidDevice* device = plug({}, {"hid-status=2"});
    ASSERT_NE(device, nullptr);
    api::HidInquiry inquiry(api::HidInquiry::InfoPage_secConfig, 0);
    BYTE status = 0;
    EXPECT_EQ(device->SendCommand(inquiry, &status), 0u);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(device->GetResponseText(), L"HID Status: PHASE_ERROR(0x02)\r\n");
    // A status report with another command's tag leaves the status at 0.
    rig.world->faults(rig.root, port).add("hid-wrong-tag=1");
    EXPECT_EQ(device->SendCommand(inquiry, &status), 0u);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(device->GetResponseText(), L"HID Status: PASSED(0x00)\r\n");
    rig.world->faults(rig.root, port).add("hid-status=7");
    EXPECT_EQ(device->SendCommand(inquiry, &status), 0u);
    EXPECT_EQ(device->GetResponseText(), L"HID Status: UNKNOWN(0x07)\r\n");
}

TEST_F(HidDeviceTest, AReportOfAnotherIdIsSkippedYetCounted) {
    HidDevice* device = plug({}, {"hid-foreign-report=1"});
    ASSERT_NE(device, nullptr);
    api::HidInquiry inquiry(api::HidInquiry::InfoPage_Chip, 0);
    EXPECT_EQ(device->SendCommand(inquiry), 0u);
    EXPECT_EQ(inquiry.GetChipId(), 0) << "the foreign report took the data report's place";
    // The next command starts afresh.
    EXPECT_EQ(device->SendCommand(inquiry), 0u);
    EXPECT_EQ(inquiry.GetChipId(), 0x3780);
}

TEST_F(HidDeviceTest, ASilentDeviceEndsTheCommandAfterItsTimeOut) {
    HidDevice* device = plug({}, {"hid-silent-from=1"});
    ASSERT_NE(device, nullptr);
    api::HidInquiry inquiry(api::HidInquiry::InfoPage_Chip, 0);
    inquiry.SetTimeout(1);
    auto records = recorded(*device, [&] { EXPECT_EQ(device->SendCommand(inquiry), ERROR_SEM_TIMEOUT); });
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().error, 121);
    EXPECT_TRUE(records.back().inProgress);
    EXPECT_EQ(records.back().text.rfind(L"Inquiry ERROR: ", 0), 0u);
    EXPECT_NE(records.back().text.find(L" (121)"), std::wstring::npos);

    // A quit message posted to the waiting thread ends the wait at once.
    inquiry.SetTimeout(600);
    PostQuitMessage(0);
    EXPECT_EQ(device->SendCommand(inquiry), ERROR_OPERATION_ABORTED);
}

TEST_F(HidDeviceTest, ShortReportsNeitherOverrunNorBringStaleBytes) {
    HidDevice* device = plug({}, {"hid-short-report=2"});
    ASSERT_NE(device, nullptr);
    // The data report and the status report come cut; what the command needs lies in their first
    // halves.
    api::HidInquiry inquiry(api::HidInquiry::InfoPage_Chip, 0);
    BYTE status = 0xFF;
    EXPECT_EQ(device->SendCommand(inquiry, &status), 0u);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(inquiry.GetChipId(), 0x3780);
    api::HidPitcRead read(0x2000, 64, 0, 1);
    rig.world->faults(rig.root, port).add("hid-short-report=1");
    EXPECT_EQ(device->SendCommand(read), 0u);
    // What the report did not bring reads as the transport's filler, never as an earlier answer.
    const Bytes& data = read.GetResponseData();
    ASSERT_EQ(data.size(), 64u);
    EXPECT_TRUE(std::all_of(data.begin() + 32, data.end(), [](BYTE b) { return b == 0xDB; }));
}

TEST_F(HidDeviceTest, ADeviceUnpluggedMidCommandFailsIt) {
    HidDevice* device = plug({}, {"unplug-at-transfer=2"});
    ASSERT_NE(device, nullptr);
    api::HidInquiry inquiry(api::HidInquiry::InfoPage_Chip, 0);
    EXPECT_EQ(device->SendCommand(inquiry), ERROR_DEVICE_NOT_CONNECTED);
}

TEST_F(HidDeviceTest, ReportsTooShortForACommandBlockLeaveTheDeviceWithoutBuffers) {
    HidRecoveryDevice::Config config;
    config.outputLength = 31;
    HidDevice* device = plug(config);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetOpenError(), 24u);
    api::HidInquiry inquiry(api::HidInquiry::InfoPage_Chip, 0);
    auto records = recorded(*device, [&] { EXPECT_EQ(device->SendCommand(inquiry), 8u); });
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records.back().text, L"Inquiry ERROR: No report buffers.");
    EXPECT_TRUE(chip->reports().empty());
}

TEST_F(HidDeviceTest, OnlyTheSecondChipKindReadsItsSecurityConfigurationOnce) {
    HidDevice* first = plug();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetChipKind(), 1);
    EXPECT_EQ(first->GetSecurityMode(), -1);
    EXPECT_TRUE(chip->reports().empty()) << "no I/O for kind 1";
}

TEST_F(HidDeviceTest, TheSecondChipKindAnswersItsSecurityConfiguration) {
    HidRecoveryDevice::Config config;
    config.chipKind = 2;
    config.securityConfig = 2;
    HidDevice* device = plug(config);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetChipKind(), 2);
    EXPECT_EQ(device->GetSecurityMode(), 2);
    EXPECT_EQ(device->GetSecurityMode(), 2);
    ASSERT_EQ(chip->reports().size(), 1u) << "read once";
    EXPECT_EQ(chip->commands().front()[0], 0x01);
    EXPECT_EQ(chip->commands().front()[1], 0x03);
    EXPECT_EQ(chip->tags().front(), 0u);
}

TEST_F(HidDeviceTest, AnUpdaterImageRestartsTheChipAsAnUpdaterVolume) {
    HidDevice* device = plug();
    ASSERT_NE(device, nullptr);
    QsPitc pitc(*device, writeFile(image(testimages::ImageKind::updater)), 0, 0);
    Device::NotifyFunctor none([](const Device::NotifyStruct&) {});
    // The volume class takes the updater's volume by its ids, as the update operation sets them.
    (*rig.manager)[2]->SetVidPid(usbids::updater.vendorId, usbids::updater.productId);
    EXPECT_EQ(pitc.DownloadPitc(none), 0u);
    EXPECT_NE(rig.volumeOn(port), nullptr) << "the updater's volume on the same port";
}

}  // namespace

namespace {

TEST_F(HidDeviceTest, AResetBringsAFreshLoaderBackOnTheSamePort) {
    HidDevice* device = plug();
    ASSERT_NE(device, nullptr);
    // An open handle keeps the chip's model alive after the reset takes it off the bus, so that
    // its commands can be read.
    platform::UniqueHandle<> held(CreateFileW(device->path.Get().c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                              nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(held.get(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(device->ResetChip(), 0u);
    EXPECT_EQ(chip->commands().back()[0], 0x04);
    held.reset();
    // The chip leaves and a fresh loader comes back on the same port.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (rig.world->model(rig.root, port) == chip && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(rig.world->settle(std::chrono::seconds(10)));
    auto* restarted = rig.world->modelAs<HidRecoveryDevice>(rig.root, port);
    ASSERT_NE(restarted, nullptr);
    EXPECT_NE(restarted, chip);
    EXPECT_TRUE(restarted->reports().empty());
}

TEST_F(HidDeviceTest, APoweredDownDeviceCannotBeOpenedAndSaysWhy) {
    HidDevice* device = plug();
    ASSERT_NE(device, nullptr);
    api::HidDevicePowerDown powerDown;
    EXPECT_EQ(device->SendCommand(powerDown), 0u);
    ASSERT_TRUE(rig.world->settle(std::chrono::seconds(10)));
    ASSERT_EQ(rig.world->model(rig.root, port), nullptr) << "powered down: the port is empty";
    // The device object lives on while the test holds it; its path leads nowhere, which is a
    // chip no longer connected.
    api::HidInquiry inquiry(api::HidInquiry::InfoPage_Chip, 0);
    auto records = recorded(*device, [&] { EXPECT_EQ(device->SendCommand(inquiry), ERROR_DEVICE_NOT_CONNECTED); });
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records.back().error, static_cast<int>(ERROR_DEVICE_NOT_CONNECTED));
    EXPECT_EQ(records.back().text.rfind(L"Inquiry ERROR: ", 0), 0u);
    EXPECT_EQ(records.back().text.substr(records.back().text.size() - 7), L" (1167)");
}

}  // namespace
