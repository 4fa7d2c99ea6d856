/*
 * Sends 16-byte command blocks straight to an UpdaterDevice, with no world or bus around it, and
 * compares its replies as short texts. A command is started by exec() under a tag; poll(), put()
 * and get() then carry on with the same tag to wait, send blocks or fetch them. Restarts the
 * device asks for are not carried out but collected in a list by the handler the fixture installs.
 * A test that replaces the device gets one without that handler and must install it again if it
 * looks at restarts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "sim/usb/BootImageBuilder.h"
#include "sim/usb/UpdaterDevice.h"

namespace {

using namespace sim::usb;
using Bytes = std::vector<std::uint8_t>;

// The type in byte 1 is 0 for a poll, 1 for exec, 2 for get and 3 for put, as the helpers below
// use it. Tag (bytes 2-5) and parameter (bytes 6-13) are big-endian, so poll(0, 1) has its 1 in
// byte 13.
Bytes utpCdb(std::uint8_t type, std::uint32_t tag, std::uint64_t parameter) {
    Bytes cdb(16, 0);
    cdb[0] = 0xF0;
    cdb[1] = type;
    for (int i = 0; i < 4; ++i) cdb[2 + i] = static_cast<std::uint8_t>(tag >> (24 - 8 * i));
    for (int i = 0; i < 8; ++i) cdb[6 + i] = static_cast<std::uint8_t>(parameter >> (56 - 8 * i));
    return cdb;
}

std::uint32_t info(const ScsiAnswer& a) {
    return (std::uint32_t{a.sense[3]} << 24) | (a.sense[4] << 16) | (a.sense[5] << 8) | a.sense[6];
}

// The reply as the tool reads it: "PASS", "EXIT n", "BUSY n", "SIZE n".
std::string reply(const ScsiAnswer& a) {
    // Status 0 is a pass whatever the sense bytes hold. Otherwise sense key 9 with 0x80 in byte 12
    // marks an updater reply, and byte 13 tells which kind.
    if (a.status == 0) return "PASS";
    if (a.sense[2] != 9 || a.sense[12] != 0x80) return "other";
    switch (a.sense[13]) {
        // Exit codes are signed: 0xFFFFFFEA in the sense bytes reads as -22.
        case 1: return "EXIT " + std::to_string(static_cast<std::int32_t>(info(a)));
        case 2: return "BUSY " + std::to_string(info(a));
        case 3: return "SIZE " + std::to_string(info(a));
        default: return "other";
    }
}

// One command with its data stage.
struct Sent {
    // The data stage comes back as the device left it: for a get, the zeroed buffer now holds the
    // bytes read.
    ScsiAnswer answer;
    Bytes data;
};

class Updater : public ::testing::Test {
protected:
    Updater() : device(std::make_shared<UpdaterDevice>()) {
        device->setRestartHandler([this](UpdaterDevice::Restart r) { restarts.push_back(r); });
    }

    Sent send(const Bytes& cdb, Bytes data) {
        ScsiAnswer answer = device->execute(cdb, data);
        return {answer, data};
    }
    std::string exec(std::uint32_t tag, const std::string& text, std::uint64_t parameter = 0) {
        return reply(send(utpCdb(1, tag, parameter), Bytes(text.begin(), text.end())).answer);
    }
    std::string poll(std::uint32_t tag, std::uint64_t parameter = 0) {
        return reply(send(utpCdb(0, tag, parameter), {}).answer);
    }
    std::string put(std::uint32_t tag, std::uint32_t packet, const Bytes& block) {
        return reply(send(utpCdb(3, tag, packet), block).answer);
    }
    Sent get(std::uint32_t tag, std::uint32_t packet, std::uint32_t length) {
        return send(utpCdb(2, tag, packet), Bytes(length, 0));
    }
    // Pads the given leading bytes with zeros to a 16-byte command.
    static Bytes vendorCdb(std::initializer_list<std::uint8_t> head) {
        Bytes cdb(head);
        cdb.resize(16, 0);
        return cdb;
    }

    std::shared_ptr<UpdaterDevice> device;
    std::vector<UpdaterDevice::Restart> restarts;
};

TEST_F(Updater, VocabularyOfTheBuiltInUpdater) {
    EXPECT_EQ(poll(0, 1), "EXIT 1") << "version poll";
    // The work is counted down by polls under the tag it was started with: 3 in the answer to
    // exec, then 2, 1 and a pass.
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
    // The parameter announces the total size, and the command text is also the name the bytes are
    // stored under. The 100000 bytes travel as block 0 with 65536 and block 1 with the remaining
    // 34464.
    EXPECT_EQ(exec(5, "send 100000", file.size()), "PASS");
    EXPECT_EQ(put(5, 0, Bytes(file.begin(), file.begin() + 0x10000)), "PASS");
    EXPECT_EQ(put(5, 1, Bytes(file.begin() + 0x10000, file.end())), "PASS");
    EXPECT_EQ(device->stored("send 100000"), file);

    EXPECT_EQ(exec(6, "dump"), "SIZE 100000");
    Sent first = get(6, 0, 0x10000);
    // Block numbers fix the position: block 1 starts at byte 0x10000, whatever tag the file was
    // written under.
    Sent second = get(6, 1, 100000 - 0x10000);
    EXPECT_EQ(reply(first.answer), "PASS");
    EXPECT_EQ(first.data, Bytes(file.begin(), file.begin() + 0x10000));
    EXPECT_EQ(second.data, Bytes(file.begin() + 0x10000, file.end()));
}

// A device that keeps nothing it is written (as benchmarks run it) still reads back as many bytes
// as it took, so that a read-back costs the tool what it costs with a real device; they read as
// zeros.
TEST_F(Updater, AnUpdaterThatKeepsNothingDumpsTheSizeItWasWritten) {
    UpdaterConfig config;
    config.keepWrites = false;
    device = std::make_shared<UpdaterDevice>(config);
    const Bytes file(100000, 0x5A);
    EXPECT_EQ(exec(5, "send 100000", file.size()), "PASS");
    EXPECT_EQ(put(5, 0, Bytes(file.begin(), file.begin() + 0x10000)), "PASS");
    EXPECT_EQ(put(5, 1, Bytes(file.begin() + 0x10000, file.end())), "PASS");
    EXPECT_TRUE(device->stored("send 100000").empty());
    EXPECT_EQ(device->bytesWritten(), 100000u);

    EXPECT_EQ(exec(6, "dump"), "SIZE 100000");
    // Fetches the second block without the first, as a get names its block by number.
    Sent last = get(6, 1, 100000 - 0x10000);
    EXPECT_EQ(reply(last.answer), "PASS");
    EXPECT_EQ(last.data, Bytes(100000 - 0x10000, 0));
}

TEST_F(Updater, DropLeavesTheBusInItsRomWhenNothingWasStored) {
    EXPECT_EQ(exec(1, "reboot"), "PASS");
    ASSERT_EQ(restarts.size(), 1u);
    EXPECT_EQ(restarts[0], UpdaterDevice::Restart::rom);
}

// The chip boots the firmware it was written only when the image verifies: its seal is there and
// it is whole. Anything else leaves the chip in its ROM, also on a device that keeps nothing.
TEST_F(Updater, DropLeavesTheBusAsFinishedOnlyWithAFirmwareThatVerifies) {
    const Bytes sealed = testimages::firmwareImage(100000, "firmware");
    Bytes longer = sealed;
    // One byte too many is enough for the image not to verify, so its length has to match exactly.
    longer.push_back(0);
    Bytes random(1000);
    // A counting pattern starting at 7, the same on each run, which carries no seal.
    std::iota(random.begin(), random.end(), 7);
    struct Case {
        const char* name;
        Bytes written;
        bool keepWrites;
        UpdaterDevice::Restart restart;
    };
    const Case cases[] = {
        {"sealed and whole", sealed, true, UpdaterDevice::Restart::finished},
        {"sealed and whole, kept nowhere", sealed, false, UpdaterDevice::Restart::finished},
        {"random bytes", random, true, UpdaterDevice::Restart::rom},
        {"random bytes, kept nowhere", random, false, UpdaterDevice::Restart::rom},
        {"cut short", Bytes(sealed.begin(), sealed.begin() + 70000), true, UpdaterDevice::Restart::rom},
        {"cut short, kept nowhere", Bytes(sealed.begin(), sealed.begin() + 70000), false,
         UpdaterDevice::Restart::rom},
        {"with bytes after it", longer, true, UpdaterDevice::Restart::rom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdaterConfig config;
        config.keepWrites = c.keepWrites;
        device = std::make_shared<UpdaterDevice>(config);
        // The list belongs to the fixture and outlives each device, so it is emptied for every
        // case, and the new device gets its own handler.
        restarts.clear();
        device->setRestartHandler([this](UpdaterDevice::Restart r) { restarts.push_back(r); });
        EXPECT_EQ(exec(2, "load", c.written.size()), "PASS");
        // Sends the image in blocks of 0x10000 bytes with a shorter last one: the 70000-byte case
        // goes as block 0 with 65536 bytes and block 1 with 4464.
        for (std::size_t at = 0, packet = 0; at < c.written.size(); at += 0x10000, ++packet) {
            const std::size_t end = std::min<std::size_t>(at + 0x10000, c.written.size());
            EXPECT_EQ(put(2, static_cast<std::uint32_t>(packet), Bytes(c.written.begin() + at, c.written.begin() + end)),
                      "PASS");
        }
        EXPECT_EQ(exec(3, "reboot"), "PASS");
        ASSERT_EQ(restarts.size(), 1u);
        EXPECT_EQ(restarts[0], c.restart);
    }
}

TEST_F(Updater, ScriptedRepliesTakePrecedence) {
    // The exec takes the first scripted reply and each poll the next one; once the script is used
    // up, a poll passes.
    device->script("erase", {UtpReply::busy(10), UtpReply::busy(7), UtpReply::busy(7),
                             UtpReply::exit(5)});
    device->script("read", {UtpReply::sizeWith({9, 8, 7}), UtpReply::exit(-3)});
    EXPECT_EQ(exec(1, "erase"), "BUSY 10");
    EXPECT_EQ(poll(1), "BUSY 7");
    EXPECT_EQ(poll(1), "BUSY 7");
    EXPECT_EQ(poll(1), "EXIT 5");
    EXPECT_EQ(poll(1), "PASS") << "after the script";
    EXPECT_EQ(exec(2, "read"), "SIZE 3");
    // The scripted size reply supplies the three bytes, and the get delivers them even though its
    // own status is the next scripted reply, an exit with -3.
    Sent block = get(2, 0, 3);
    EXPECT_EQ(reply(block.answer), "EXIT -3");
    EXPECT_EQ(block.data, (Bytes{9, 8, 7}));
}

TEST_F(Updater, FaultsByOptionText) {
    EXPECT_TRUE(device->applyFault("busy-forever=4"));
    EXPECT_EQ(exec(1, "anything"), "BUSY 4");
    // Unlike the countdown of a normal command, the number stays at 4 however often it is polled.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(poll(1), "BUSY 4");
    // Faults stay set until cleared, and this one answers any command with busy, so it has to go
    // before the next is tried.
    device->setFaults({});
    EXPECT_TRUE(device->applyFault("exit=flash:-7"));
    EXPECT_EQ(exec(2, "flash"), "EXIT -7");
    EXPECT_TRUE(device->applyFault("busy-changing=2"));
    // The exit fault is still set but names "flash", so it leaves the command "x" alone. Here the
    // ticks do run down, and the next "x" is refused as an unknown command.
    EXPECT_EQ(exec(3, "x"), "BUSY 2");
    EXPECT_EQ(poll(3), "BUSY 1");
    EXPECT_EQ(poll(3), "PASS");
    EXPECT_EQ(exec(4, "x"), "EXIT -22") << "the changing-ticks fault wears off";
    // Refused in turn: a missing value, a value that is no number, an exit without its code, and
    // an unknown name.
    for (const char* bad : {"busy-forever", "busy-forever=x", "exit=flash", "nonsense=1"}) {
        EXPECT_FALSE(device->applyFault(bad)) << bad;
    }
    // Numbers as world files write them, hexadecimal too.
    device->setFaults({});
    EXPECT_TRUE(device->applyFault("busy-forever=0x10"));
    EXPECT_EQ(exec(5, "anything"), "BUSY 16");
    device->setFaults({});
    EXPECT_TRUE(device->applyFault("exit=flash:0x7"));
    EXPECT_EQ(exec(6, "flash"), "EXIT 7");
}

TEST_F(Updater, VendorCommands) {
    Sent table = send(vendorCdb({0xC0, 0x05, 2}), Bytes(24, 0));
    EXPECT_EQ(table.answer.status, 0);
    EXPECT_EQ(Bytes(table.data.begin(), table.data.begin() + 5), (Bytes{0, 2, 0, 1, 0x50}));

    Bytes sector(512, 0xAB);
    // Byte 2 is the drive, bytes 3-10 the sector and bytes 11-14 the count, both big-endian: one
    // sector, number 1, on drive 1.
    EXPECT_EQ(send(vendorCdb({0xC1, 0x23, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1}), sector)
                  .answer.status,
              0);
    Sent read = send(vendorCdb({0xC0, 0x13, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1}), Bytes(512));
    EXPECT_EQ(read.data, sector);
    // The 1 now stands in byte 9, which makes the sector 256, past the end of the drive.
    Sent beyond =
        send(vendorCdb({0xC0, 0x13, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), Bytes(512));
    EXPECT_EQ(beyond.answer.status, 2);
    EXPECT_EQ(beyond.answer.sense[2], 5) << "illegal request";

    send(vendorCdb({0xC1, 0x2F, 1}), {});
    // Byte 512 is the first of sector 1, which held 0xAB since the write above, so 0xFF here is
    // the erase's doing.
    EXPECT_EQ(device->driveBytes(1)[512], 0xFF);

    EXPECT_EQ(send(vendorCdb({0xC0, 0x12, 0, 6}), Bytes(4)).data, (Bytes{0, 0, 0, 0x50}));
    EXPECT_EQ(send(vendorCdb({0xC0, 0x32, 0}), Bytes(2)).data, (Bytes{16, 0}));
    Sent serial = send(vendorCdb({0xC0, 0x12, 0, 11}), Bytes(16));
    EXPECT_EQ(serial.data[0], 1) << "the serial number travels last byte first";
    EXPECT_EQ(serial.data[15], 'S');
    EXPECT_EQ(send(vendorCdb({0xC0, 0x99}), {}).answer.sense[12], 0x20) << "unknown command";

    // Two different vendor resets; the list keeps their order, the ROM first and then recovery.
    send(vendorCdb({0xC1, 0x31}), {});
    send(vendorCdb({0xC1, 0x42}), {});
    EXPECT_EQ(restarts, (std::vector{UpdaterDevice::Restart::rom,
                                     UpdaterDevice::Restart::recovery}));
}

TEST_F(Updater, AnswersEncodeStatusAndVendorSense) {
    ScsiAnswer pass = device->execute(utpCdb(0, 1, 0), {});
    EXPECT_EQ(pass.status, 0);
    Bytes text = {'x'};
    ScsiAnswer exit = device->execute(utpCdb(1, 2, 0), text);
    EXPECT_EQ(exit.status, 2);
    EXPECT_EQ(exit.sense[0], 0x70);
    EXPECT_EQ(exit.sense[2], 9);
    EXPECT_EQ(exit.sense[12], 0x80);
    EXPECT_EQ(exit.sense[13], 0x01);
    EXPECT_EQ(info(exit), static_cast<std::uint32_t>(-22));
    // The size needs more than 32 bits: its low half 0x23456789 goes into sense bytes 3-6, and the
    // 1 above it ends up in byte 11, the last of the high half.
    ScsiAnswer size = UtpReply::sizeOnly(0x123456789ull).encode();
    EXPECT_EQ(info(size), 0x23456789u);
    EXPECT_EQ(size.sense[11], 0x01) << "the high half in bytes 8-11";
    EXPECT_EQ(size.sense[13], 0x03);
}

TEST_F(Updater, TheLogNamesEveryMessageAndItsAnswer) {
    poll(0, 1);
    exec(1, "erase");
    // No exec has opened tag 9, so the put is answered with -1. The log shows a put's data by its
    // length, here 1, and an exec's by its text.
    put(9, 0, {1});
    EXPECT_EQ(device->log(), (std::vector<std::string>{"Poll(0, 1) EXIT 1", "Exec(1, 0, erase) BUSY 3",
                                                       "Put(9, 0, 1) EXIT -1"}));
}

}  // namespace
