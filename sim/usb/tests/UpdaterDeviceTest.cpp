#include <gtest/gtest.h>

#include <numeric>

#include "platform/kernel/LastError.h"
#include "sim/usb/StorageFile.h"
#include "sim/usb/UpdaterDevice.h"
#include "sim/usb/tests/ScsiFrames.h"

namespace {

using namespace sim::usb;
using namespace sim::usb::testing;

class Updater : public ::testing::Test {
protected:
    Updater() : device(std::make_shared<UpdaterDevice>()) {
        device->setRestartHandler([this](UpdaterDevice::Restart r) { restarts.push_back(r); });
    }

    std::string exec(std::uint32_t tag, const std::string& text, std::uint64_t parameter = 0) {
        Bytes data(text.begin(), text.end());
        Frame f(utpCdb(1, tag, parameter), false, data, static_cast<std::uint32_t>(data.size()));
        EXPECT_EQ(f.send(*device), 0u);
        return reply(f);
    }
    std::string poll(std::uint32_t tag, std::uint64_t parameter = 0) {
        Frame f(utpCdb(0, tag, parameter), false, {}, 0);
        EXPECT_EQ(f.send(*device), 0u);
        return reply(f);
    }
    std::string put(std::uint32_t tag, std::uint32_t packet, const Bytes& block) {
        Frame f(utpCdb(3, tag, packet), false, block, static_cast<std::uint32_t>(block.size()));
        EXPECT_EQ(f.send(*device), 0u);
        return reply(f);
    }
    Frame get(std::uint32_t tag, std::uint32_t packet, std::uint32_t length) {
        Frame f(utpCdb(2, tag, packet), true, {}, length);
        EXPECT_EQ(f.send(*device), 0u);
        return f;
    }

    std::shared_ptr<UpdaterDevice> device;
    std::vector<UpdaterDevice::Restart> restarts;
};

TEST_F(Updater, VocabularyOfTheBuiltInUpdater) {
    EXPECT_EQ(poll(0, 1), "EXIT 1") << "version poll";
    EXPECT_EQ(exec(1, "erase"), "BUSY 3");
    EXPECT_EQ(poll(1), "BUSY 2");
    EXPECT_EQ(poll(1), "BUSY 1");
    EXPECT_EQ(poll(1), "PASS");
    EXPECT_EQ(exec(2, "frobnicate"), "EXIT -22");
    EXPECT_TRUE(restarts.empty());
}

TEST_F(Updater, WriteThenDumpReturnsTheBytesInBlocks) {
    Bytes file(100000);
    std::iota(file.begin(), file.end(), 0);
    EXPECT_EQ(exec(5, "send 100000", file.size()), "PASS");
    EXPECT_EQ(put(5, 0, Bytes(file.begin(), file.begin() + 0x10000)), "PASS");
    EXPECT_EQ(put(5, 1, Bytes(file.begin() + 0x10000, file.end())), "PASS");
    EXPECT_EQ(device->stored("send 100000"), file);

    EXPECT_EQ(exec(6, "dump"), "SIZE 100000");
    Frame first = get(6, 0, 0x10000);
    Frame second = get(6, 1, 100000 - 0x10000);
    EXPECT_EQ(reply(first), "PASS");
    EXPECT_EQ(first.data(0x10000), Bytes(file.begin(), file.begin() + 0x10000));
    EXPECT_EQ(second.data(100000 - 0x10000), Bytes(file.begin() + 0x10000, file.end()));
}

TEST_F(Updater, DropLeavesTheBusAsFinishedOnlyAfterAFirmwareWasStored) {
    EXPECT_EQ(exec(1, "reboot"), "PASS");
    ASSERT_EQ(restarts.size(), 1u);
    EXPECT_EQ(restarts[0], UpdaterDevice::Restart::rom);
    exec(2, "load", 3);
    put(2, 0, {1, 2, 3});
    EXPECT_EQ(exec(3, "reboot"), "PASS");
    ASSERT_EQ(restarts.size(), 2u);
    EXPECT_EQ(restarts[1], UpdaterDevice::Restart::finished);
}

TEST_F(Updater, ScriptedRepliesTakePrecedence) {
    device->script("erase", {UtpReply::busy(10), UtpReply::busy(7), UtpReply::busy(7),
                             UtpReply::exit(5)});
    device->script("read", {UtpReply::sizeWith({9, 8, 7}), UtpReply::exit(-3)});
    EXPECT_EQ(exec(1, "erase"), "BUSY 10");
    EXPECT_EQ(poll(1), "BUSY 7");
    EXPECT_EQ(poll(1), "BUSY 7");
    EXPECT_EQ(poll(1), "EXIT 5");
    EXPECT_EQ(poll(1), "PASS") << "after the script";
    EXPECT_EQ(exec(2, "read"), "SIZE 3");
    Frame block = get(2, 0, 3);
    EXPECT_EQ(reply(block), "EXIT -3");
    EXPECT_EQ(block.data(3), (Bytes{9, 8, 7}));
}

TEST_F(Updater, FaultsByOptionText) {
    EXPECT_TRUE(device->applyFault("busy-forever:4"));
    EXPECT_EQ(exec(1, "anything"), "BUSY 4");
    for (int i = 0; i < 6; ++i) EXPECT_EQ(poll(1), "BUSY 4");
    device->setFaults({});
    EXPECT_TRUE(device->applyFault("exit:flash=-7"));
    EXPECT_EQ(exec(2, "flash"), "EXIT -7");
    EXPECT_TRUE(device->applyFault("busy-changing:2"));
    EXPECT_EQ(exec(3, "x"), "BUSY 2");
    EXPECT_EQ(poll(3), "BUSY 1");
    EXPECT_EQ(poll(3), "PASS");
    EXPECT_EQ(exec(4, "x"), "EXIT -22") << "the changing-ticks fault wears off";
    for (const char* bad : {"busy-forever", "busy-forever:x", "exit:flash", "nonsense:1"}) {
        EXPECT_FALSE(device->applyFault(bad)) << bad;
    }
}

TEST_F(Updater, UnplugDuringTheNthDataBlockFailsTheRequest) {
    ASSERT_TRUE(device->applyFault("unplug-transfer:2"));
    exec(1, "load", 0x20000);
    EXPECT_EQ(put(1, 0, Bytes(0x10000, 1)), "PASS");
    Frame f(utpCdb(3, 1, 1), false, Bytes(0x10000, 2), 0x10000);
    EXPECT_EQ(f.send(*device), ERROR_DEVICE_NOT_CONNECTED);
    ASSERT_EQ(restarts.size(), 1u);
    EXPECT_EQ(restarts[0], UpdaterDevice::Restart::unplugged);
}

TEST_F(Updater, VendorCommands) {
    Frame table(Bytes{0xC0, 0x05, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, {}, 24);
    ASSERT_EQ(table.send(*device), 0u);
    EXPECT_EQ(table.status(), 0);
    EXPECT_EQ(table.data(5), (Bytes{0, 2, 0, 1, 0x50}));

    Bytes sector(512, 0xAB);
    Frame write(Bytes{0xC1, 0x23, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0}, false, sector, 512);
    ASSERT_EQ(write.send(*device), 0u);
    EXPECT_EQ(write.status(), 0);
    Frame read(Bytes{0xC0, 0x13, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0}, true, {}, 512);
    ASSERT_EQ(read.send(*device), 0u);
    EXPECT_EQ(read.data(512), sector);
    Frame beyond(Bytes{0xC0, 0x13, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, true, {}, 512);
    ASSERT_EQ(beyond.send(*device), 0u);
    EXPECT_EQ(beyond.status(), 2);
    EXPECT_EQ(beyond.sense()[2], 5) << "illegal request";

    Frame erase(Bytes{0xC1, 0x2F, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, {}, 0);
    ASSERT_EQ(erase.send(*device), 0u);
    EXPECT_EQ(device->driveBytes(1)[512], 0xFF);

    Frame tag(Bytes{0xC0, 0x12, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, {}, 4);
    ASSERT_EQ(tag.send(*device), 0u);
    EXPECT_EQ(tag.data(4), (Bytes{0, 0, 0, 0x50}));
    Frame size(Bytes{0xC0, 0x32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, {}, 2);
    ASSERT_EQ(size.send(*device), 0u);
    EXPECT_EQ(size.data(2), (Bytes{16, 0}));

    Frame reset(Bytes{0xC1, 0x31, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, {}, 0);
    ASSERT_EQ(reset.send(*device), 0u);
    Frame recovery(Bytes{0xC1, 0x42, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, {}, 0);
    ASSERT_EQ(recovery.send(*device), 0u);
    EXPECT_EQ(restarts, (std::vector{UpdaterDevice::Restart::rom,
                                     UpdaterDevice::Restart::recovery}));
}

TEST_F(Updater, PassThroughWritesStatusAndSenseOnlyForACheckCondition) {
    Frame pass(utpCdb(0, 1, 0), false, {}, 0);
    ASSERT_EQ(pass.send(*device), 0u);
    EXPECT_EQ(pass.status(), 0);
    EXPECT_EQ(pass.info(), 0xFFFFFFFFu) << "sense keeps the caller's preset on GOOD";

    Frame exit(utpCdb(1, 2, 0), false, {'x'}, 1);
    ASSERT_EQ(exit.send(*device), 0u);
    EXPECT_EQ(exit.status(), 2);
    EXPECT_EQ(exit.sense()[0], 0x70);
    EXPECT_EQ(exit.sense()[2], 9);
    EXPECT_EQ(exit.code(), 0x8001);
    EXPECT_EQ(exit.info(), static_cast<std::uint32_t>(-22));
}

struct MalformedCase {
    const char* name;
    void (*spoil)(SCSI_PASS_THROUGH&);
};

TEST_F(Updater, MalformedFramesAreRefusedBeforeTheDeviceSeesThem) {
    const MalformedCase cases[] = {
        {"record length", [](SCSI_PASS_THROUGH& r) { r.Length = 40; }},
        {"no command block", [](SCSI_PASS_THROUGH& r) { r.CdbLength = 0; }},
        {"command block too long", [](SCSI_PASS_THROUGH& r) { r.CdbLength = 17; }},
        {"data inside the record", [](SCSI_PASS_THROUGH& r) { r.DataBufferOffset = 20; }},
        {"data beyond the buffer", [](SCSI_PASS_THROUGH& r) { r.DataTransferLength = 1000; }},
        {"huge data offset", [](SCSI_PASS_THROUGH& r) { r.DataBufferOffset = 0xFFFFFFF0; }},
        {"sense beyond the buffer", [](SCSI_PASS_THROUGH& r) { r.SenseInfoOffset = 0x7FFFFFFF; }},
        {"sense over the data", [](SCSI_PASS_THROUGH& r) { r.SenseInfoOffset = 72; }},
        {"direction", [](SCSI_PASS_THROUGH& r) { r.DataIn = 3; }},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        Frame f(utpCdb(1, 9, 0), false, {'a', 'b', 'c', 'd'}, 4);
        SCSI_PASS_THROUGH record;
        std::memcpy(&record, f.bytes.data(), sizeof record);
        c.spoil(record);
        std::memcpy(f.bytes.data(), &record, sizeof record);
        EXPECT_EQ(f.send(*device), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(f.status(), 0x22);
    }
    EXPECT_TRUE(device->log().empty());
    Frame tiny(utpCdb(0, 1, 0), false, {}, 0);
    EXPECT_EQ(servePassThrough(tiny.bytes.data(), 40, tiny.bytes.data(), 40, *device),
              ERROR_INVALID_PARAMETER);
}

TEST_F(Updater, StorageFileRequestsAndADepartedDevice) {
    StorageFile volume(device, StorageFile::Kind::volume, 3);
    STORAGE_DEVICE_NUMBER number{};
    DWORD returned = 0;
    ASSERT_TRUE(volume.ioControl(IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number,
                                 sizeof number, &returned));
    EXPECT_EQ(number.DeviceNumber, 3u);
    EXPECT_EQ(returned, 12u);

    ASSERT_TRUE(device->applyFault("refuse-lock:2"));
    EXPECT_FALSE(volume.ioControl(FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned));
    EXPECT_FALSE(volume.ioControl(FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned));
    EXPECT_TRUE(volume.ioControl(FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned));

    ASSERT_TRUE(device->applyFault("fail-passthrough:1"));
    Frame f(utpCdb(0, 1, 0), false, {}, 0);
    EXPECT_FALSE(volume.ioControl(IOCTL_SCSI_PASS_THROUGH, f.bytes.data(),
                                  static_cast<DWORD>(f.bytes.size()), f.bytes.data(),
                                  static_cast<DWORD>(f.bytes.size()), &returned));
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
    EXPECT_EQ(f.status(), 0x22);
    EXPECT_TRUE(volume.ioControl(IOCTL_SCSI_PASS_THROUGH, f.bytes.data(),
                                 static_cast<DWORD>(f.bytes.size()), f.bytes.data(),
                                 static_cast<DWORD>(f.bytes.size()), &returned));
    EXPECT_EQ(f.status(), 0);

    device.reset();
    EXPECT_FALSE(volume.ioControl(FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, &returned));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
}

}  // namespace
