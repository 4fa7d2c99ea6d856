// The update transport protocol end to end: the real device manager finds the updater's volume
// in the simulated world, and the protocol drives the updater model through the volume's
// pass-through.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files/FileSystem.h"
#include "platform/kernel/Utf8.h"
#include "sim/usb/BootImageBuilder.h"
#include "sim/usb/FinishedDevice.h"
#include "testsupport/TempDir.h"
#include "tool/devices/UpdateTransportProtocol.h"
#include "tool/devices/tests/UpdaterWorld.h"

namespace {

using sim::usb::UtpReply;

// Every report a listener hears.
struct Reports {
    std::vector<Device::NotifyStruct> all;
    // The functor keeps a pointer to this object, so the Reports must outlive every listener it is
    // handed to and must not be moved meanwhile.
    Device::NotifyFunctor functor() {
        return Device::NotifyFunctor([this](const Device::NotifyStruct& r) { all.push_back(r); });
    }
};

// The rig is declared first and so is destroyed last: the volume is let go before the rig closes
// the device manager.
class UtpEndToEnd : public ::testing::Test {
protected:
    // The order matters: the updater is plugged in before open(), which settles the world and
    // starts the manager, and volumeOn() searches that manager. The volume may still be null after
    // its time-out, and gtest's fatal assertions cannot be used in a constructor, so the tests
    // that use the volume check it first.
    UtpEndToEnd() {
        platform::kernel::setSleepScale(0.01);
        updater = &rig.plugUpdater(2);
        rig.open();
        volume = rig.volumeOn(2);
    }
    // The scale outlives the fixture, so it is put back for the tests that follow. This body runs
    // before the members are destroyed, so the manager already closes at normal speed.
    ~UtpEndToEnd() override { platform::kernel::setSleepScale(1.0); }

    // The temporary stream is closed at the end of its statement, so the bytes are on disk before
    // the path is returned. A size of 0 makes an empty file.
    std::wstring file(const std::string& name, std::size_t size, char fill = 'u') {
        std::ofstream(dir.path() / name, std::ios::binary) << std::string(size, fill);
        return (dir.path() / name).wstring();
    }
    // A file that is not there reads as an empty string, so comparing with non-empty contents also
    // proves that the file exists.
    std::string read(const std::string& name) {
        std::ifstream in(dir.path() / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    std::vector<std::string> log() { return updater->device().log(); }

    devicestest::UpdaterWorld rig;
    sim::usb::UpdaterModel* updater = nullptr;
    std::shared_ptr<Volume> volume;
    testsupport::TempDir dir;
    Reports reports;
};

TEST_F(UtpEndToEnd, TheVolumeOfTheUpdatersPortLeadsToItsDiskAndUsbDevice) {
    ASSERT_NE(volume, nullptr);
    EXPECT_TRUE(volume->IsUsb());
    ASSERT_NE(volume->GetDisk(), nullptr);
    ASSERT_NE(volume->UsbDevice(), nullptr);
    EXPECT_EQ(volume->UsbDevice()->hubIndex.Get(), 2);
}

// Follows one session through command, write, read and restart. The read returns what the write
// stored, so the two directions check each other.
TEST_F(UtpEndToEnd, CommandsWithBusyTicksWriteReadAndDropBackAsFinished) {
    ASSERT_NE(volume, nullptr);
    UpdateTransportProtocol utp(volume);
    EXPECT_EQ(utp.GetProtocolVersion(), 1u);
    EXPECT_EQ(utp.UtpCommand(L"erase"), 0);
    EXPECT_EQ(utp.UtpCommand(L"frobnicate"), -22);

    // Firmware the chip boots at its restart.
    const std::vector<BYTE> firmware = testimages::firmwareImage(100000);
    std::ofstream(dir.path() / "image.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(firmware.data()), static_cast<std::streamsize>(firmware.size()));
    // @FILESIZE is replaced by the length of the file, so the device receives, and stores the data
    // under, "load 100000".
    EXPECT_EQ(utp.UtpWrite(L"load @FILESIZE", (dir.path() / "image.bin").wstring(), reports.functor()), 0);
    EXPECT_EQ(updater->device().stored("load 100000"), firmware);

    std::wstring dump = (dir.path() / "dump.bin").wstring();
    EXPECT_EQ(utp.UtpRead(L"dump", dump, reports.functor()), 0);
    EXPECT_EQ(read("dump.bin"), std::string(firmware.begin(), firmware.end()));

    // Copied before the reboot command adds its own entries.
    const std::vector<std::string> sent = log();
    ASSERT_GE(sent.size(), 12u);
    // Entry 0 was logged before the erase; entry 1 is its Exec and entries 2 to 4 are the polls.
    // If the searched text is absent, find gives npos and substr throws, which fails the test too.
    EXPECT_EQ(sent[1].substr(sent[1].find(", 0, erase")), ", 0, erase) BUSY 3");
    EXPECT_EQ(sent[4].substr(sent[4].find(')')), ") PASS") << "three polls: BUSY 2, BUSY 1, PASS";

    // The four information bytes of the sense are preset to 0xFF, which read as a signed number
    // give -1. For a drop this is therefore the expected result, not a failure.
    EXPECT_EQ(utp.UtpDrop(L"reboot"), -1) << "PASS without sense data reads the preset info";
    EXPECT_TRUE(utp.IsDropped());
    utp.Close();
    // The restart takes simulated time; before the world has settled the port need not hold the
    // finished device yet.
    ASSERT_TRUE(rig.world->settle(std::chrono::seconds(10)));
    EXPECT_NE(rig.world->modelAs<sim::usb::FinishedDevice>(rig.root, 2), nullptr);
}

TEST_F(UtpEndToEnd, ReadInSeveralPacketsReportsEveryBlock) {
    ASSERT_NE(volume, nullptr);
    std::vector<std::uint8_t> bytes(150000);
    // 7 and 256 share no factor, so the pattern runs through all byte values, including those a
    // text-mode file could alter.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    // One scripted reply announces the size and supplies the data; the Gets that follow need no
    // entries of their own.
    updater->device().script("fetch", {UtpReply::sizeWith(bytes)});
    UpdateTransportProtocol utp(volume);
    std::wstring out = (dir.path() / "fetched.bin").wstring();
    EXPECT_EQ(utp.UtpRead(L"fetch", out, reports.functor()), 0);
    EXPECT_EQ(read("fetched.bin"), std::string(bytes.begin(), bytes.end()));
    // The start, one report after the Exec, one per block (three), the final one.
    ASSERT_EQ(reports.all.size(), 6u);
    EXPECT_EQ(reports.all[1].position, 0);
    // The blocks are 65536, 65536 and 18928 bytes, so reports 2 to 4 stand at 65536, 131072 and
    // 150000.
    EXPECT_EQ(reports.all[2].position, 0x10000);
    EXPECT_EQ(reports.all[4].position, 150000);
    EXPECT_EQ(reports.all[4].maximum, 150000);
    EXPECT_NE(reports.all[4].text.find(L"GetDataState - Get("), std::wstring::npos);
    EXPECT_FALSE(reports.all[5].inProgress);
    EXPECT_EQ(reports.all[5].error, 0);
}

TEST_F(UtpEndToEnd, AFailedReadLeavesAnEarlierFileAlone) {
    ASSERT_NE(volume, nullptr);
    // The Exec itself is answered with an exit code, so no block ever arrives, and the signed code
    // becomes the result of the read.
    updater->device().script("fetch", {UtpReply::exit(-5)});
    std::wstring out = file("keep.bin", 10, 'k');
    UpdateTransportProtocol utp(volume);
    EXPECT_EQ(utp.UtpRead(L"fetch", out, reports.functor()), -5);
    EXPECT_EQ(read("keep.bin"), std::string(10, 'k'));
}

// The blocks go to disk as they arrive; a read that fails after some of them leaves neither a
// partial file nor anything else behind, only the earlier file.
TEST_F(UtpEndToEnd, AReadFailingAfterABlockLeavesOnlyTheEarlierFile) {
    ASSERT_NE(volume, nullptr);
    // The Exec announces 150000 bytes, the first Get delivers 65536 of them, and the second ends
    // with -7.
    updater->device().script("fetch", {UtpReply::sizeWith(std::vector<std::uint8_t>(150000, 'n')),
                                       UtpReply::pass(), UtpReply::exit(-7)});
    std::wstring out = file("keep.bin", 10, 'k');
    UpdateTransportProtocol utp(volume);
    EXPECT_EQ(utp.UtpRead(L"fetch", out, reports.functor()), -7);
    EXPECT_EQ(read("keep.bin"), std::string(10, 'k'));
    // Counting the folder's entries catches a leftover under whatever name the read used while it
    // was running.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A file that cannot be made is reported by the system's error once the read has run.
TEST_F(UtpEndToEnd, AReadIntoAFolderThatIsNotThereGivesThePathError) {
    ASSERT_NE(volume, nullptr);
    updater->device().script("fetch", {UtpReply::sizeWith(std::vector<std::uint8_t>(1000, 'n'))});
    UpdateTransportProtocol utp(volume);
    // The device's side succeeds here; 3 is the system's ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(utp.UtpRead(L"fetch", (dir.path() / "no" / "such.bin").wstring(), reports.functor()),
              3);
    // The missing folder is not created on the way either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
}

// A disk that fills under a read is named as full (not as data the device got wrong): the read
// ends with the system's error for it, and the earlier file stays, alone.
TEST_F(UtpEndToEnd, ADiskThatFillsUnderAReadIsNamedAsFull) {
    ASSERT_NE(volume, nullptr);
    updater->device().script("fetch", {UtpReply::sizeWith(std::vector<std::uint8_t>(150000, 'n'))});
    std::wstring out = file("keep.bin", 10, 'k');
    const std::wstring disk = platform::kernel::fromUtf8(dir.path().string());
    platform::files::MountScope mount(disk, dir.path());
    // Room for 100000 bytes holds the first block of 65536 but not the second, so the disk fills
    // in the middle of the read. The earlier file was written before this limit took effect.
    platform::files::WriteRoomScope room(disk, 100000);
    UpdateTransportProtocol utp(volume);
    EXPECT_EQ(utp.UtpRead(L"fetch", out, reports.functor()), static_cast<std::int32_t>(ERROR_DISK_FULL));
    EXPECT_EQ(read("keep.bin"), std::string(10, 'k'));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(UtpEndToEnd, WritesReportOnlyAtSixMebibyteSteps) {
    ASSERT_NE(volume, nullptr);
    // 96 full blocks make exactly 6 MiB and a last block carries the 10 bytes left. Of these 97
    // blocks only the 96th gives a step report.
    std::wstring image = file("big.bin", 0x600000 + 10);
    UpdateTransportProtocol utp(volume);
    EXPECT_EQ(utp.UtpWrite(L"load", image, reports.functor()), 0);
    // The start, the 6 MiB step, the final report.
    ASSERT_EQ(reports.all.size(), 3u);
    EXPECT_EQ(reports.all[0].maximum, 0x600000 + 10);
    EXPECT_EQ(reports.all[1].position, 0x600000);
    EXPECT_NE(reports.all[1].text.find(L"// pos:6291456"), std::wstring::npos);
    EXPECT_EQ(reports.all[2].position, 0x600000 + 10);
    EXPECT_FALSE(reports.all[2].inProgress);
}

TEST_F(UtpEndToEnd, EmptyAndMissingFilesAreRefusedWithoutSending) {
    ASSERT_NE(volume, nullptr);
    UpdateTransportProtocol utp(volume);
    // Cleared after the protocol is constructed, so that the log can hold only what the two writes
    // send.
    updater->device().clearLog();
    // 110 is the system's ERROR_OPEN_FAILED. An empty file gives the same result as one that is
    // missing, and not even a start report goes out.
    EXPECT_EQ(utp.UtpWrite(L"load", file("empty.bin", 0), reports.functor()), 110);
    EXPECT_EQ(utp.UtpWrite(L"load @FILESIZE", L"/no/such/file", reports.functor()), 110);
    EXPECT_TRUE(log().empty());
    EXPECT_TRUE(reports.all.empty());
}

TEST_F(UtpEndToEnd, StalledPollingEndsTheCommand) {
    ASSERT_NE(volume, nullptr);
    rig.world->faults(rig.root, 2).add("busy-forever=4");
    UpdateTransportProtocol utp(volume);
    // -65535 is the result of a transaction whose polls keep returning the same ticks.
    EXPECT_EQ(utp.UtpCommand(L"erase"), -65535);
}

TEST_F(UtpEndToEnd, AFailedPassThroughReadsAsExitMinusOneWithTheFailureText) {
    ASSERT_NE(volume, nullptr);
    UpdateTransportProtocol utp(volume);
    // Set after the protocol is constructed, so that the failure meets the erase.
    rig.world->faults(rig.root, 2).add("fail-pass-through=1");
    // UtpCommand takes no functor, so the reports are heard through the volume itself.
    Device::ListenerHandle handle = volume->Register(reports.functor());
    EXPECT_EQ(utp.UtpCommand(L"erase"), -1);
    volume->Unregister(handle);
    ASSERT_GE(reports.all.size(), 2u);
    // The listener gets the system's error, 31 (ERROR_GEN_FAILURE), while the command's result
    // comes from the preset sense, which reads as an EXIT with information -1.
    EXPECT_EQ(reports.all[1].error, 31);
    EXPECT_NE(reports.all[1].text.find(L"Failed to send command.\n"), std::wstring::npos);
    EXPECT_EQ(reports.all.back().error, -1);
}

TEST_F(UtpEndToEnd, TheVolumeGoneMidWriteEndsWithSix) {
    ASSERT_NE(volume, nullptr);
    UpdateTransportProtocol utp(volume);
    rig.world->faults(rig.root, 2).add("unplug-at-transfer=3");
    // Eight blocks keep the write busy well past the transfer at which the device leaves.
    std::wstring image = file("image.bin", 0x10000 * 8);
    // The operation detaches the volume when the device departs; here the report of the failed
    // send stands for that news.
    Device::NotifyFunctor detachOnFailure([&](const Device::NotifyStruct& r) {
        // Runs inside UtpWrite, so the volume is detached while the transaction is still under
        // way. Reports without an error must leave it attached.
        if (r.error != 0) utp.DetachVolume();
    });
    // 6 is the system's ERROR_INVALID_HANDLE, which replaces the error of the failed send once the
    // volume is detached.
    EXPECT_EQ(utp.UtpWrite(L"load", image, detachOnFailure), 6);
}

TEST_F(UtpEndToEnd, CommandsOnADetachedProtocolReturnSix) {
    ASSERT_NE(volume, nullptr);
    UpdateTransportProtocol utp(volume);
    utp.DetachVolume();
    updater->device().clearLog();
    EXPECT_EQ(utp.UtpCommand(L"erase"), 6);
    EXPECT_TRUE(log().empty());
}

TEST_F(UtpEndToEnd, LockRefusalsAreRetried) {
    ASSERT_NE(volume, nullptr);
    // Three refusals are fewer than the attempts made, so the lock succeeds in the end; the ten
    // set below outlast them and the open fails.
    rig.world->faults(rig.root, 2).add("lock-refusals=3");
    HANDLE handle = volume->OpenForRawAccess(true);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    // The first lock is given back, so the later failure can come only from the new refusals.
    EXPECT_EQ(volume->Unlock(handle, true), 0u);
    rig.world->faults(rig.root, 2).add("lock-refusals=10");
    EXPECT_EQ(volume->OpenForRawAccess(true), INVALID_HANDLE_VALUE);
}

}  // namespace
