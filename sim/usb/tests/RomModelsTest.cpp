/*
 * Plugs simulated chips into a world of its own per test and exercises them mostly through the
 * Windows device calls a real tool makes: find an interface by class, open it, write 16-byte
 * commands, read the answers. DeviceBackendScope ties those calls to the test's world, so it has
 * to be alive while they run. Plugging, starting an image and resetting make a device arrive or
 * leave after a delay, so the tests call settle() before they look up a path or a model. Paths and
 * model pointers taken before a restart belong to the device that left and are fetched again.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/desktop/DeviceGuids.h"
#include "platform/desktop/DeviceIoControls.h"
#include "platform/desktop/SetupApi.h"
#include "platform/kernel/Bytes.h"
#include "platform/kernel/Kernel.h"
#include "sim/usb/BootImageBuilder.h"
#include "sim/usb/FinishedDevice.h"
#include "sim/usb/RomModels.h"
#include "sim/usb/UpdaterModel.h"
#include "sim/usb/UsbWorld.h"
#include "sim/usb/WorldFile.h"

using namespace sim::usb;
using platform::desktop::DeviceBackendScope;
using testimages::ImageKind;

namespace {

// The first interface of a class, or empty.
std::wstring firstInterface(const GUID& interfaceClass) {
    // DIGCF_PRESENT keeps devices that have left out of the set, so an empty result also means
    // that no such device is on the bus now; tests rely on this to see an interface disappear.
    HDEVINFO set = SetupDiGetClassDevsW(&interfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = SP_DEVICE_INTERFACE_DATA_SIZE;
    std::wstring path;
    if (SetupDiEnumDeviceInterfaces(set, nullptr, &interfaceClass, 0, &data)) {
        DWORD required = 0;
        // Asked without a buffer, the call only reports the size needed; the second call then
        // fills a buffer of that size.
        SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required, nullptr);
        std::vector<std::byte> buffer(required);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
        // SetupAPI wants the size of the fixed structure here, not that of the buffer with its
        // variable-length path.
        detail->cbSize = SP_DEVICE_INTERFACE_DETAIL_DATA_W_SIZE;
        if (SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr, nullptr)) path = detail->DevicePath;
    }
    SetupDiDestroyDeviceInfoList(set);
    return path;
}

// One synchronous transfer on a freshly opened path, as the bulk-pipe driver's users make them.
struct File {
    HANDLE handle;
    // Opened without the overlapped flag, so each transfer has ended when its call returns. A
    // temporary File lives until the end of its full expression: File(path).write(...) opens,
    // transfers and closes in one statement.
    explicit File(const std::wstring& path)
        : handle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr)) {}
    ~File() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    bool write(const std::vector<BYTE>& bytes) {
        DWORD done = 0;
        return WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    }
    // Gives nothing when the read fails, and otherwise the bytes that came, which may be fewer
    // than were asked for; callers that need a length check it themselves.
    std::optional<std::vector<BYTE>> read(std::size_t count) {
        std::vector<BYTE> bytes(count);
        DWORD done = 0;
        if (!ReadFile(handle, bytes.data(), static_cast<DWORD>(count), &done, nullptr)) return std::nullopt;
        bytes.resize(done);
        return bytes;
    }
};

// Lays out a ROM command: type in bytes 0-1, address in 2-5, count in 7-10, all big-endian, and
// the file type in byte 15; byte 6 and bytes 11-14 stay zero. For example, command(0x0101, 0x100,
// 4) gives 01 01, 00 00 01 00, 00, 00 00 00 04, four zeros and a last 00.
std::vector<BYTE> command(WORD type, DWORD address = 0, DWORD count = 0, BYTE fileType = 0) {
    std::vector<BYTE> bytes(16, 0);
    platform::storeBe16(bytes.data(), type);
    platform::storeBe32(bytes.data() + 2, address);
    platform::storeBe32(bytes.data() + 7, count);
    bytes[15] = fileType;
    return bytes;
}

// Reads the first four bytes as a big-endian number without looking at the length, so the buffer
// must hold at least four.
DWORD word(const std::vector<BYTE>& bytes) { return platform::loadBe32(bytes.data()); }

class RomModelsTest : public ::testing::Test {
protected:
    // The order of these members matters: the scope and the hub are built from the world, and on
    // destruction the scope goes before the fixture lets go of the world.
    std::shared_ptr<UsbWorld> world = std::make_shared<UsbWorld>(UsbTimings::bench());
    DeviceBackendScope scope{world};
    HubId hub = world->addController(4);

    // A fatal assertion in a helper leaves the helper, not the test that called it, so after a
    // time-out the test body still runs on.
    void settle() { ASSERT_TRUE(world->settle(std::chrono::seconds(5))); }
};

}  // namespace

TEST_F(RomModelsTest, RomOnBulkPipesStartsAnUpdaterWhoseChipResetBringsTheRomBack) {
    RomBootDevice::Config config;
    config.chipType = 8;
    config.packetSize = 0;  // some ROMs report no packet size
    // The updater it starts is of the configuration it was given (its protocol version shows it).
    UpdaterConfig updaterConfig;
    updaterConfig.utpVersion = 5;
    // Sixteen bytes of 0x5A differ from the 0xFF an erase leaves, so the checks below can tell a
    // fresh drive from an erased one.
    updaterConfig.drives[1].bytes.assign(16, 0x5A);
    world->plug(hub, 2, std::make_unique<RomBulkModel>(config, updaterConfig));
    settle();
    const std::wstring bulk = firstInterface(GUID_DEVINTERFACE_BULK_PIPES);
    ASSERT_FALSE(bulk.empty());
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test; the first 30 characters are compared.
    EXPECT_EQ(bulk.rfind(world->usbDevicePath(hub, 2).substr(0, 30), 0), 0u) << "the USB device's prefix";

    {
        File device(bulk);
        // Filled with 0xEE so that the zero expected at byte 7 must have been written by the
        // driver. In a USB device descriptor, byte 7 is the packet size of endpoint 0 and bytes
        // 10-11 are the product id, little-endian: chip type 8 gives 0x0108.
        std::vector<BYTE> descriptor(18, 0xEE);
        DWORD done = 0;
        ASSERT_TRUE(DeviceIoControl(device.handle, IOCTL_BULK_GET_DEVICE_DESCRIPTOR, descriptor.data(), 18,
                                    descriptor.data(), 18, &done, nullptr));
        EXPECT_EQ(done, 18u);
        EXPECT_EQ(descriptor[7], 0);
        EXPECT_EQ(platform::loadLe16(descriptor.data() + 10), 0x0108);
    }
    // Nothing asked: a read finds nothing and ends as a bounded read does.
    EXPECT_FALSE(File(bulk + L"\\PIPE01").read(4));
    // The temporary File has already closed its handle here, so this counts on a successful close
    // leaving the read's error in place.
    EXPECT_EQ(GetLastError(), ERROR_SEM_TIMEOUT);

    // An image started through its vector table, loaded where the table says it lies.
    auto startUpdater = [&](const std::wstring& bulkPath) {
        testimages::IvtImage ivt;
        // The same address goes into the image's table and into the load command, so the table is
        // found where it says it lies.
        ivt.self = 0x20000000;
        ivt.kind = ImageKind::updater;
        const auto image = ivt.bytes();
        // File type 0xAA makes this one command both load the image and name its table; the
        // cut-short test below does the two in separate commands.
        ASSERT_TRUE(File(bulkPath + L"\\PIPE00").write(command(0x0404, ivt.self, static_cast<DWORD>(image.size()), 0xAA)));
        EXPECT_EQ(word(*File(bulkPath + L"\\PIPE01").read(4)), 0x12343412u);
        ASSERT_TRUE(File(bulkPath + L"\\PIPE00").write(image));
        ASSERT_TRUE(File(bulkPath + L"\\PIPE00").write(command(0x0505)));
        // The answer to 0x0505 is read as two big-endian words, the second being the status: 0
        // here, 0xF0F0F0F0 for the image refused in the next test.
        auto completion = File(bulkPath + L"\\PIPE01").read(8);
        ASSERT_TRUE(completion);
        ASSERT_EQ(completion->size(), 8u);
        EXPECT_EQ(word(*completion), 0x88888888u);
        EXPECT_EQ(platform::loadBe32(completion->data() + 4), 0u) << "an image the chip accepts";
        settle();
    };
    // A poll as the updater tests build it: type 0 in byte 1, tag 0 in bytes 2-5, and the
    // parameter 1 in bytes 6-13, big-endian, so that its 1 falls in byte 13.
    std::vector<std::uint8_t> versionPoll(16, 0);
    versionPoll[0] = 0xF0;
    versionPoll[13] = 1;
    std::vector<std::uint8_t> chipReset(16, 0);
    chipReset[0] = 0xC1;
    chipReset[1] = 0x31;
    std::vector<std::uint8_t> eraseDrive1(16, 0);
    eraseDrive1[0] = 0xC1;
    eraseDrive1[1] = 0x2F;
    eraseDrive1[2] = 1;

    // Twice: the chip back in its ROM starts an updater of the same configuration again, whatever
    // the updater before changed on its drives.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first start" : "second start");
        // Looked up afresh in each round, because the chip has left the bus and returned since the
        // last one.
        const std::wstring bulkPath = firstInterface(GUID_DEVINTERFACE_BULK_PIPES);
        ASSERT_FALSE(bulkPath.empty());
        startUpdater(bulkPath);
        auto* updater = world->modelAs<UpdaterModel>(hub, 2);
        ASSERT_NE(updater, nullptr) << "the chip returned as an updater";
        const ScsiAnswer version = updater->device().execute(versionPoll, {});
        // The sense data carries the reply's number big-endian in bytes 3-6; 5 is the utpVersion
        // set above.
        EXPECT_EQ(platform::loadBe32(version.sense.data() + 3), 5u) << "EXIT with the protocol version";
        EXPECT_TRUE(firstInterface(GUID_DEVINTERFACE_BULK_PIPES).empty());
        // Checked before the erase: in the second round, 0x5A here shows that the first round's
        // erase changed that updater's drive and not the configuration the next one is made from.
        EXPECT_EQ(updater->device().driveBytes(1), std::vector<std::uint8_t>(16, 0x5A));
        updater->device().execute(eraseDrive1, {});
        EXPECT_EQ(updater->device().driveBytes(1), std::vector<std::uint8_t>(16, 0xFF));
        // The updater's chip reset: back in the ROM that started it (its packet size shows it).
        updater->device().execute(chipReset, {});
        settle();
        auto* rom = world->modelAs<RomBulkModel>(hub, 2);
        ASSERT_NE(rom, nullptr);
        EXPECT_EQ(rom->config().packetSize, 0);
        EXPECT_EQ(rom->config().chipType, 8);
    }
}

// An updater is sealed with its length, as the firmware and the RAM kernel are: the ROM starts
// one loaded whole, and refuses one cut short (the sample's image cut to 2938 of its 4096 bytes)
// and stays in its ROM.
TEST_F(RomModelsTest, RomOnBulkPipesRefusesAnUpdaterCutShort) {
    const testimages::IvtImage ivt = testimages::updaterLayout();
    const auto whole = ivt.bytes();
    const struct {
        const char* name;
        std::size_t bytes;
        DWORD status;
        bool updater;
    } cases[] = {
        {"whole", whole.size(), 0, true},
        {"cut short", 2938, 0xF0F0F0F0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world->plug(hub, 3, std::make_unique<RomBulkModel>());
        settle();
        const std::wstring bulk = firstInterface(GUID_DEVINTERFACE_BULK_PIPES);
        ASSERT_FALSE(bulk.empty());
        // The load command below announces this shortened length, so the transfer itself is
        // complete and the refusal comes from the image, not from missing data.
        const std::vector<BYTE> image(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.bytes));
        // The table lies ivtOffset bytes into the image, so the image is loaded that far below the
        // table's own address and the table lands on ivt.self.
        const DWORD base = ivt.self - static_cast<DWORD>(ivt.ivtOffset);
        // Loaded as plain data, then started through its vector table.
        ASSERT_TRUE(File(bulk + L"\\PIPE00").write(command(0x0404, base, static_cast<DWORD>(image.size()), 0)));
        EXPECT_EQ(word(*File(bulk + L"\\PIPE01").read(4)), 0x12343412u);
        ASSERT_TRUE(File(bulk + L"\\PIPE00").write(image));
        // A count of 0 means that no data stage follows; the command just points at the table
        // already in memory.
        ASSERT_TRUE(File(bulk + L"\\PIPE00").write(command(0x0404, ivt.self, 0, 0xAA)));
        EXPECT_EQ(word(*File(bulk + L"\\PIPE01").read(4)), 0x12343412u);
        ASSERT_TRUE(File(bulk + L"\\PIPE00").write(command(0x0505)));
        const auto completion = File(bulk + L"\\PIPE01").read(8);
        ASSERT_TRUE(completion);
        ASSERT_EQ(completion->size(), 8u);
        EXPECT_EQ(platform::loadBe32(completion->data() + 4), c.status);
        settle();
        EXPECT_EQ(world->modelAs<UpdaterModel>(hub, 3) != nullptr, c.updater);
        EXPECT_EQ(world->modelAs<RomBulkModel>(hub, 3) != nullptr, !c.updater);
        // Empties the port, since the next case plugs a new ROM into it.
        world->unplug(hub, 3);
        settle();
    }
}

TEST_F(RomModelsTest, DriverResetRestartsTheRomAndPortFaultsReachIt) {
    // The fault belongs to the port and not to a model, so it can be set before anything is
    // plugged in and still shows in the ROM's first answer.
    world->faults(hub, 1).add("security-word=0x11111111");
    world->plug(hub, 1, std::make_unique<RomBulkModel>());
    settle();
    const std::wstring bulk = firstInterface(GUID_DEVINTERFACE_BULK_PIPES);
    ASSERT_TRUE(File(bulk + L"\\PIPE00").write(command(0x0101, 0x100, 4)));
    EXPECT_EQ(word(*File(bulk + L"\\PIPE01").read(4)), 0x11111111u);

    auto* before = world->model(hub, 1);
    {
        // The handle is closed at the end of this block, before the test waits for the device to
        // return.
        File device(bulk);
        DWORD done = 0;
        ASSERT_TRUE(DeviceIoControl(device.handle, IOCTL_BULK_RESET, nullptr, 0, nullptr, 0, &done, nullptr));
    }
    settle();
    auto* after = world->modelAs<RomBulkModel>(hub, 1);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(static_cast<UsbDeviceModel*>(after), before) << "a fresh ROM after the reset";
}

TEST_F(RomModelsTest, RomAsHidTakesWholeReportsAndAJumpToFirmwareFinishesIt) {
    RomHidModel::Config config;
    config.chipType = 3;
    config.device.inputLength = 65;
    config.device.outputLength = 1025;
    world->plug(hub, 4, std::make_unique<RomHidModel>(config));
    settle();
    const std::wstring hid = firstInterface(GUID_DEVINTERFACE_HID);
    ASSERT_NE(hid.find(L"pid_0403"), std::wstring::npos) << "the chip type's product id";
    File device(hid);
    // Puts the report id in byte 0 and pads the payload with zeros to the full 1025 bytes, because
    // a report of another length is refused. The payload may have at most 1024 bytes.
    auto report = [](BYTE id, const std::vector<BYTE>& payload) {
        std::vector<BYTE> bytes(1025, 0);
        bytes[0] = id;
        std::copy(payload.begin(), payload.end(), bytes.begin() + 1);
        return bytes;
    };
    EXPECT_FALSE(device.write(std::vector<BYTE>(64, 1))) << "a report of the wrong length";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    const auto image = testimages::markedComponent(ImageKind::firmware);
    // Commands travel in report 1 and data in report 2. The count is the image's own size, so the
    // zeros that pad the data report are not part of the load.
    ASSERT_TRUE(device.write(report(1, command(0x0404, 0x20000000, static_cast<DWORD>(image.size())))));
    ASSERT_TRUE(device.write(report(2, image)));
    // Input reports start with their id as well, so the answer's word begins at byte 1. The load
    // gives two answers, taken by two reads.
    EXPECT_EQ(platform::loadBe32(device.read(65)->data() + 1), 0x56787856u);
    EXPECT_EQ(platform::loadBe32(device.read(65)->data() + 1), 0x88888888u);
    EXPECT_FALSE(device.read(64)) << "a buffer shorter than the input report";
    // The first wait shows that time alone does not make the chip leave: it is still a ROM until
    // its answer has been read, and after the second wait a finished device is in its place.
    ASSERT_TRUE(device.write(report(1, command(0x0B0B, 0x20000000))));
    settle();
    EXPECT_NE(world->modelAs<RomHidModel>(hub, 4), nullptr) << "the chip answers its jump before it leaves";
    EXPECT_EQ(platform::loadBe32(device.read(65)->data() + 1), 0x56787856u);
    settle();
    EXPECT_NE(world->modelAs<FinishedDevice>(hub, 4), nullptr);
}

TEST(RomWorldFile, TheDefaultWorldHoldsAChipOnEveryPortAndFilesNameBothRoms) {
    auto world = std::make_shared<UsbWorld>(UsbTimings::bench());
    ASSERT_EQ(buildWorld(*world, defaultWorld()), "");
    for (int port = 1; port <= 4; ++port) {
        auto* rom = world->modelAs<RomBulkModel>(1, port);
        ASSERT_NE(rom, nullptr) << port;
        EXPECT_EQ(rom->config().chipType, 8);
    }

    std::string error;
    // The chip number is added to the model's base product id: chip=7 on rom-bulk gives 0x0107 and
    // chip=2 on rom-hid gives 0x0402. Numbers may be decimal or hexadecimal, so output-length=0x11
    // is 17.
    auto file = parseWorldFile(L"[hub1]\nports=2\n[port1.1]\nmodel=rom-bulk\nchip=7\npacket-size=0\nsecurity=0x56787856\n"
                               L"[port1.2]\nmodel=rom-hid\nchip=2\ninput-length=4\noutput-length=0x11\n",
                               error);
    ASSERT_TRUE(file) << error;
    auto other = std::make_shared<UsbWorld>(UsbTimings::bench());
    ASSERT_EQ(buildWorld(*other, *file), "");
    auto* bulk = other->modelAs<RomBulkModel>(1, 1);
    ASSERT_NE(bulk, nullptr);
    EXPECT_EQ(bulk->config().productId, 0x0107);
    EXPECT_EQ(bulk->config().packetSize, 0);
    EXPECT_EQ(bulk->config().securityMode, 0x56787856u);
    auto* hid = other->modelAs<RomHidModel>(1, 2);
    ASSERT_NE(hid, nullptr);
    EXPECT_EQ(hid->config().productId, 0x0402);
    EXPECT_EQ(hid->config().device.inputLength, 4u) << "too short lengths are allowed, to test the tool";
    EXPECT_EQ(hid->config().device.outputLength, 17u);
}
