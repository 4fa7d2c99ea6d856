// The volume's commands as the storage driver sees them: the pass-through frame bytes, the data
// stage, the transfer limit, and the drive operations built on the vendor commands.

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/desktop/DeviceIoControls.h"
#include "sim/usb/RecoverySink.h"
#include "tool/devices/api/QsEraseLogicalDrive.h"
#include "tool/devices/api/QsGetLogicalDriveInfo.h"
#include "tool/devices/api/QsReadLogicalDriveSector.h"
#include "tool/devices/api/ScsiUtpMsg.h"
#include "tool/devices/tests/UpdaterWorld.h"
#include "tool/devices/tests/WorldInFront.h"

namespace {

using Bytes = std::vector<BYTE>;

// Every pass-through frame, as it went to the driver.
struct FrameLog {
    // Guards the frames, since requests may come from a thread other than the test's.
    std::mutex mutex;
    std::vector<Bytes> frames;

    // Copies the bytes, because the caller's buffer need not outlast the request.
    void add(const void* in, DWORD size) {
        std::lock_guard lock(mutex);
        auto* bytes = static_cast<const BYTE*>(in);
        frames.emplace_back(bytes, bytes + size);
    }
    // Returns a copy, which stays valid when later frames make the vector grow; without any frame
    // it is empty.
    Bytes last() {
        std::lock_guard lock(mutex);
        return frames.empty() ? Bytes{} : frames.back();
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return frames.size();
    }
};

// Passes every call on to the real file and keeps a copy of the pass-through requests. It holds
// the log by reference, so the log must outlive each opened file.
class RecordingFile : public platform::kernel::OpenFile {
public:
    RecordingFile(std::shared_ptr<platform::kernel::OpenFile> inner, FrameLog& log)
        : m_inner(std::move(inner)), m_log(log) {}
    BOOL read(void* buffer, DWORD size, DWORD* done) override { return m_inner->read(buffer, size, done); }
    BOOL write(const void* buffer, DWORD size, DWORD* done) override {
        return m_inner->write(buffer, size, done);
    }
    BOOL ioControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                   DWORD* done) override {
        // Recorded before the call goes on, so the frame shows what was sent even when the driver
        // writes its reply into the same buffer.
        if (code == IOCTL_SCSI_PASS_THROUGH) m_log.add(in, inSize);
        return m_inner->ioControl(code, in, inSize, out, outSize, done);
    }

private:
    std::shared_ptr<platform::kernel::OpenFile> m_inner;
    FrameLog& m_log;
};

// The world, with every opened device recorded.
class RecordingBackend : public devicestest::WorldInFront {
public:
    RecordingBackend(std::shared_ptr<sim::usb::UsbWorld> world, FrameLog& log)
        : WorldInFront(std::move(world)), m_log(log) {}
    std::shared_ptr<platform::kernel::OpenFile> openDevice(const std::wstring& path, DWORD access,
                                                          DWORD share, DWORD flags) override {
        auto inner = m_world->openDevice(path, access, share, flags);
        // A failed open stays null; wrapped, it would look like an opened device.
        return inner ? std::make_shared<RecordingFile>(inner, m_log) : nullptr;
    }

private:
    FrameLog& m_log;
};

std::uint32_t le32(const Bytes& b, std::size_t at) {
    // The top byte is widened to unsigned before its shift, since a value of 0x80 or more would
    // not fit a signed int. The caller must make sure that four bytes are there.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

class VolumeCommands : public ::testing::Test {
protected:
    // The backend is made while the rig is being constructed, so recording is in place before the
    // manager opens its first device.
    VolumeCommands()
        : rig(4, sim::usb::UsbTimings::fast(), [this](std::shared_ptr<sim::usb::UsbWorld> world) {
              return std::make_shared<RecordingBackend>(world, frames);
          }) {
        platform::kernel::setSleepScale(0.01);
        updater = &rig.plugUpdater(1);
        rig.open();
        volume = rig.volumeOn(1);
    }
    ~VolumeCommands() override { platform::kernel::setSleepScale(1.0); }

    // Declared before the rig, so it exists when the backend takes its reference and is still
    // there when the rig closes the manager.
    FrameLog frames;
    devicestest::UpdaterWorld rig;
    sim::usb::UpdaterModel* updater = nullptr;
    std::shared_ptr<Volume> volume;
};

TEST_F(VolumeCommands, AReadFrameAsTheDriverSeesIt) {
    ASSERT_NE(volume, nullptr);
    api::QsGetLogicalDriveInfo info(0, api::QsGetLogicalDriveInfo::infoDriveTag, 0);
    // Starts at a value the command does not return, so the zero below proves that SendCommand
    // wrote it.
    BYTE status = 0xEE;
    ASSERT_EQ(volume->SendCommand(info, &status), 0u);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(info.GetDriveTag(), 0x50u);
    Bytes f = frames.last();
    // A header of 44 bytes, padding up to 52, 18 sense bytes up to 70, 4 data bytes and one more
    // byte give 75.
    ASSERT_EQ(f.size(), 4u + 71u);
    EXPECT_EQ(f[0] | (f[1] << 8), 44);
    // A request that never gets an answer thus keeps a failing status instead of reading as good.
    EXPECT_EQ(f[2], 0x22) << "status preset";
    EXPECT_EQ(f[6], 16);
    EXPECT_EQ(f[7], 18);
    EXPECT_EQ(f[8], 1) << "data in";
    // In order, the data length, the time-out, the offset of the data and the offset of the sense,
    // each a little-endian 32-bit number.
    EXPECT_EQ(le32(f, 12), 4u);
    EXPECT_EQ(le32(f, 16), 30u);
    EXPECT_EQ(le32(f, 20), 70u);
    EXPECT_EQ(le32(f, 24), 52u);
    EXPECT_EQ(Bytes(f.begin() + 28, f.begin() + 44), Bytes(info.GetCdb(), info.GetCdb() + 16));
    // The sense starts at 52, so 54 is its key, 55 to 58 its information and 64 and 65 its
    // response code. The preset reads as EXIT (0x8001) with -1, which is what a failed request
    // then reports.
    EXPECT_EQ(f[54] & 0x0F, 9);
    EXPECT_EQ(Bytes(f.begin() + 55, f.begin() + 59), Bytes(4, 0xFF));
    EXPECT_EQ(f[64], 0x80);
    EXPECT_EQ(f[65], 0x01);
    EXPECT_EQ(Bytes(f.begin() + 70, f.begin() + 74), Bytes(4, 0)) << "zeroed data stage";
}

TEST_F(VolumeCommands, CommandsWithoutDataGoOutAndDataStagesAreZeroedBeforeReads) {
    ASSERT_NE(volume, nullptr);
    // Erasing leaves 0xFF in the drive, so the read below fills its data stage with non-zero
    // bytes. Zeros in the next frame then prove that the stage was cleared.
    api::QsEraseLogicalDrive erase(1);
    ASSERT_EQ(volume->SendCommand(erase), 0u);
    Bytes f = frames.last();
    EXPECT_EQ(f.size(), 71u);
    EXPECT_EQ(f[8], 0) << "no data phase is sent as data out";
    EXPECT_EQ(le32(f, 12), 0u);

    api::QsReadLogicalDriveSector full(1, 512, 0, 1);
    ASSERT_EQ(volume->SendCommand(full), 0u);
    EXPECT_EQ(full.GetResponseData(), Bytes(512, 0xFF));
    api::QsGetLogicalDriveInfo info(1, api::QsGetLogicalDriveInfo::infoSectorSizeInBytes, 0);
    ASSERT_EQ(volume->SendCommand(info), 0u);
    f = frames.last();
    EXPECT_EQ(Bytes(f.begin() + 70, f.begin() + 74), Bytes(4, 0))
        << "a reply never carries bytes of the earlier command";
}

TEST_F(VolumeCommands, ATransferBeyond64KiBIsRefusedLikeAFailedRequest) {
    ASSERT_NE(volume, nullptr);
    // 129 sectors of 512 bytes are 66048 bytes, one sector more than the 65536 allowed.
    api::QsReadLogicalDriveSector huge(1, 512, 0, 129);
    std::vector<Device::NotifyStruct> reports;
    auto handle = volume->Register(Device::NotifyFunctor(
        [&](const Device::NotifyStruct& r) { reports.push_back(r); }));
    const std::size_t before = frames.count();
    // Starts as a good status, so the 0x22 expected below shows that the refusal overwrites it.
    BYTE status = 0;
    // 87 is the system's ERROR_INVALID_PARAMETER.
    EXPECT_EQ(volume->SendCommand(huge, &status), 87u);
    // The listener refers to the local vector and must be gone before the test returns.
    volume->Unregister(handle);
    EXPECT_EQ(frames.count(), before) << "nothing reached the driver";
    EXPECT_EQ(status, 0x22);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[1].error, 87);
    EXPECT_EQ(reports[1].text, L"ReadLogicalDriveSector" L"Failed to send command.\n");
    EXPECT_NE(huge.ResponseString().find(L"COMMAND_TERMINATED(0x22)"), std::wstring::npos);
}

// The refused command never reached the device: its sense must not read as the answer the device
// gave to the command before it.
TEST_F(VolumeCommands, ARefusedTransferReadsAsAFailedRequestNotAsTheLastReply) {
    ASSERT_NE(volume, nullptr);
    // The updater answers with its protocol version in the sense's information field.
    api::Poll poll(1, api::Poll::getUtpVersion);
    ASSERT_EQ(volume->SendCommand(poll), 0u);
    // Makes sure the device's last answer differs from the preset; otherwise the checks below
    // could not tell the two apart.
    ASSERT_NE(std::vector<BYTE>(poll.GetSenseData() + 3, poll.GetSenseData() + 7), Bytes(4, 0xFF));
    api::QsReadLogicalDriveSector huge(1, 512, 0, 129);
    EXPECT_EQ(volume->SendCommand(huge), 87u);
    const BYTE* sense = huge.GetSenseData();
    // These are the preset values, so the refused command reads as an EXIT with -1, like a request
    // that failed in the driver.
    EXPECT_EQ(sense[2] & 0x0F, 9) << "sense key";
    EXPECT_EQ(Bytes(sense + 3, sense + 7), Bytes(4, 0xFF)) << "information";
    EXPECT_EQ(sense[12], 0x80);
    EXPECT_EQ(sense[13], 0x01);
}

TEST_F(VolumeCommands, WriteDrivePadsTheLastSectorAndReadDriveReadsItBack) {
    ASSERT_NE(volume, nullptr);
    HANDLE handle = volume->OpenForRawAccess(true);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    Bytes data(1000, 'w');
    std::vector<std::int32_t> positions;
    Device::NotifyFunctor progress([&](const Device::NotifyStruct& r) { positions.push_back(r.position); });
    EXPECT_EQ(volume->WriteDrive(handle, 1, data.data(), data.size(), progress), 0u);
    // Progress counts the caller's 1000 bytes, not the 1024 that were sent.
    EXPECT_EQ(positions, std::vector<std::int32_t>{1000});
    Bytes drive = updater->device().driveBytes(1);
    EXPECT_EQ(Bytes(drive.begin(), drive.begin() + 1000), data);
    // Two sectors of 512 bytes hold 1024, so 24 bytes of padding follow the data, with the value
    // of erased storage.
    EXPECT_EQ(Bytes(drive.begin() + 1000, drive.begin() + 1024), Bytes(24, 0xFF));
    // Fetched before ReadDrive adds frames of its own.
    Bytes write = frames.last();
    EXPECT_EQ(le32(write, 12), 1024u) << "one write of two sectors";

    Bytes back;
    positions.clear();
    // 65636 bytes take two transfers, the first of 65536. The result is cut to the length asked
    // for, although the drive is read in whole sectors.
    EXPECT_EQ(volume->ReadDrive(handle, 1, back, 0x10000 + 100, progress), 0u);
    EXPECT_EQ(back.size(), 0x10000u + 100);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 1000), data);
    EXPECT_EQ(positions, (std::vector<std::int32_t>{0x10000, 0x10000 + 100}));
    EXPECT_EQ(volume->Unlock(handle, true), 0u);
}

TEST_F(VolumeCommands, OldResetToRecoveryErasesTheUpdaterDriveThenResets) {
    ASSERT_NE(volume, nullptr);
    HANDLE handle = volume->OpenForRawAccess(true);
    // Fills the start of the drive with ones, so that finding 0xFF there later can only come from
    // the erase.
    Bytes data(512, 1);
    Device::NotifyFunctor ignore([](const Device::NotifyStruct&) {});
    ASSERT_EQ(volume->WriteDrive(handle, 0, data.data(), data.size(), ignore), 0u);
    volume->Unlock(handle, true);
    // Shared ownership keeps the device's log and drives readable after the reset, when the
    // updater may have left its port.
    std::shared_ptr<sim::usb::UpdaterDevice> device = updater->sharedDevice();
    EXPECT_EQ(volume->OldResetToRecovery(), 0u);
    auto log = device->log();
    ASSERT_GE(log.size(), 3u);
    // The order matters: the table is read to find the updater's drive, that drive is erased, and
    // only then is the chip reset, after which it would take no more commands.
    EXPECT_EQ(log[log.size() - 3], "GetLogicalTable GOOD");
    EXPECT_EQ(log[log.size() - 2], "EraseLogicalDrive GOOD");
    EXPECT_EQ(log.back(), "ChipReset GOOD");
    EXPECT_EQ(device->driveBytes(0), Bytes(0x10000, 0xFF));
}

// Stands outside the fixture because the drive has to be missing before the updater is plugged in,
// while the fixture plugs in a default one.
TEST(VolumeCommandsAlone, OldResetToRecoveryWithoutAnUpdaterDriveFindsNothing) {
    platform::kernel::setSleepScale(0.01);
    devicestest::UpdaterWorld rig;
    sim::usb::UpdaterConfig config;
    config.drives.erase(config.drives.begin());
    auto& updater = rig.plugUpdater(3, config);
    rig.open();
    const auto volume = rig.volumeOn(3);
    ASSERT_NE(volume, nullptr);
    // 1168 is the system's ERROR_NOT_FOUND.
    EXPECT_EQ(volume->OldResetToRecovery(), 1168u);
    // The table read is the last entry, so neither an erase nor a reset was sent.
    EXPECT_EQ(updater.device().log().back(), "GetLogicalTable GOOD");
    platform::kernel::setSleepScale(1.0);
}

TEST_F(VolumeCommands, ResetToRecoveryBringsTheChipBackInRecovery) {
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->ResetToRecovery(), 0u);
    // The chip leaves the bus and returns as another device, so the port is looked at only after
    // the world has settled.
    ASSERT_TRUE(rig.world->settle(std::chrono::seconds(10)));
    // modelAs gives null when the port holds a different kind of model, so this checks the type as
    // well as the presence.
    EXPECT_NE(rig.world->modelAs<sim::usb::RecoverySink>(rig.root, 1), nullptr);
}

}  // namespace
