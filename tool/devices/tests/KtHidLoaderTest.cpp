/*
 * Drives KtHidLoader against RomHidDevice, a model of the chip's HID boot ROM, and judges the
 * result by what reached the model as well as by return values. A HidChip joins the parts: the
 * loader hands whole reports to ModelReports, which passes them to the model and fetches the
 * answers. The model keeps the commands, DCD writes and memory that the tests inspect, while
 * callbacks collect the log text and the images started. Where an image is started, its download
 * comes before Jump, because the download sets the address to jump to.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/kernel/Bytes.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Utf8.h"
#include "sim/usb/BootImageBuilder.h"
#include "sim/usb/RomHidDevice.h"
#include "testsupport/TempDir.h"
#include "tool/devices/KtHidLoader.h"

namespace {

using sim::usb::RomHidDevice;
using testimages::DcdBuilder;
using testimages::ImageKind;
using testimages::IvtImage;

// Whole reports straight onto the HID ROM model; a read that finds nothing fails as a bounded
// read does.
class ModelReports : public KtHidReports {
public:
    explicit ModelReports(RomHidDevice& device) : m_device(device) {}

    DWORD Open() override { return ERROR_SUCCESS; }
    void Close() override {}
    std::size_t InputLength() const override { return m_device.config().inputLength; }
    std::size_t OutputLength() const override { return m_device.config().outputLength; }
    // The report comes without a length, so the caller must hand over a buffer of at least
    // OutputLength() bytes.
    bool Write(const BYTE* report) override {
        m_device.writeReport(std::span<const BYTE>(report, OutputLength()));
        return true;
    }
    bool Read(BYTE* report) override {
        auto bytes = m_device.readReport();
        if (!bytes) {
            // 121 is ERROR_SEM_TIMEOUT: the loader sees an empty model as a read that ran out of
            // time, not as one that blocks.
            SetLastError(121);
            return false;
        }
        std::copy(bytes->begin(), bytes->end(), report);
        return true;
    }

private:
    RomHidDevice& m_device;
};

// Declaration order matters here: reports refers to model, and loader is built on reports. The
// callbacks hold this, so a HidChip must stay where it was built, and the loader may not log
// during its own construction, as log is declared after it.
struct HidChip {
    explicit HidChip(int type, RomHidDevice::Config config = {})
        : model(config), reports(model),
          loader(reports, type, [this](const std::wstring& text) { log += text; }) {
        model.setStartHook([this](ImageKind kind) { started.push_back(kind); });
    }
    // Chip memory is little-endian while command fields are big-endian, so the two kinds of load
    // must not be swapped.
    DWORD word(DWORD address) const { return platform::loadLe32(model.memory(address, 4).data()); }
    std::size_t commandsOfType(WORD type) const {
        std::size_t count = 0;
        for (const auto& command : model.commands()) {
            count += platform::loadBe16(command.data()) == type;
        }
        return count;
    }

    RomHidDevice model;
    ModelReports reports;
    KtHidLoader loader;
    std::wstring log;
    std::vector<ImageKind> started;
};

class KtHidLoaderTest : public testing::Test {
protected:
    void SetUp() override { platform::kernel::setSleepScale(0.001); }
    void TearDown() override { platform::kernel::setSleepScale(1.0); }

    std::wstring file(const std::string& name, const std::vector<BYTE>& bytes) {
        const auto path = m_dir.path() / name;
        // Binary mode keeps 0x0A bytes unchanged on Windows. The temporary stream closes at the
        // end of this statement, so the file is complete before a loader opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return platform::kernel::fromUtf8(path.string());
    }

    testsupport::TempDir m_dir;
};

// Write i puts the value i at 0x021B0000 + 4 * i, so a lost or shifted entry shows in the chip's
// memory. With 220 writes the DCD takes 8 + 220 * 8 = 1768 bytes, less than the 0xC00 between the
// IVT and the code.
IvtImage imageWithWrites(std::size_t writes) {
    DcdBuilder dcd;
    for (std::size_t i = 0; i < writes; ++i) {
        dcd.write(0x021B0000 + static_cast<DWORD>(i) * 4, static_cast<DWORD>(i));
    }
    IvtImage image;
    image.self = 0x00907400;
    image.ivtOffset = 0x400;
    image.codeOffset = 0x1000;
    image.size = 0x1400;
    image.dcd = dcd.bytes();
    return image;
}

TEST_F(KtHidLoaderTest, DcdBlockOfTheLimitIsSentWholeAndTheImageStarts) {
    HidChip chip(2);
    const auto image = imageWithWrites(220);
    ASSERT_EQ(image.dcd.size(), 1768u);
    ASSERT_EQ(chip.loader.DownloadImage(file("boot.imx", image.bytes())), 1);
    EXPECT_EQ(chip.model.dcdWrites().size(), 220u);
    EXPECT_EQ(chip.word(0x021B0000 + 219 * 4), 219u);
    EXPECT_EQ(chip.commandsOfType(0x0A0A), 1u);
    // Two data reports of 1024 and 744 bytes, each answered.
    EXPECT_EQ(chip.model.dataReports()[0], 1024u);
    EXPECT_EQ(chip.model.dataReports()[1], 744u);
    // The loaded copy's DCD pointer is 0; the jump address is the IVT's own.
    EXPECT_EQ(chip.word(image.self + 12), 0u);
    EXPECT_EQ(chip.loader.JumpAddress(), image.self);
    EXPECT_EQ(chip.loader.Jump(), 1);
    EXPECT_EQ(chip.started, std::vector{ImageKind::updater});
}

TEST_F(KtHidLoaderTest, DcdAboveTheLimitIsRefusedBeforeAnythingIsSent) {
    HidChip chip(3);
    auto image = imageWithWrites(220);
    auto bytes = image.bytes();
    // Bytes 1 and 2 of the DCD header hold its length, big-endian. Only this field changes, to one
    // more than the 1768 bytes that the test above gets accepted.
    platform::storeBe16(bytes.data() + image.ivtOffset + IvtImage::dcdOffset + 1, 1769);
    testing::internal::CaptureStdout();
    EXPECT_EQ(chip.loader.DownloadImage(file("big.imx", bytes)), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "DCD data excceeds max limit!!!\r\n");
    EXPECT_TRUE(chip.model.commands().empty());
}

TEST_F(KtHidLoaderTest, Type1SendsParsedEntriesInChunksAndSkipsChecks) {
    HidChip chip(1);
    DcdBuilder dcd;
    dcd.check(0x020C4000, 1);
    for (DWORD i = 0; i < 100; ++i) {
        dcd.write(0x30000000 + i * 4, i + 1);
    }
    IvtImage image;
    image.header = 0x412000D1;  // the alternative header is accepted
    image.size = 0x1000;
    image.codeOffset = 0xC00;
    image.dcd = dcd.bytes();
    ASSERT_EQ(chip.loader.DownloadImage(file("t1.imx", image.bytes())), 1);
    const auto commands = chip.model.commands();
    std::vector<DWORD> counts;
    for (const auto& command : commands) {
        if (platform::loadBe16(command.data()) == 0x0A0A) {
            counts.push_back(platform::loadBe32(command.data() + 7));
        }
    }
    // An entry takes 12 bytes, so 85 of them fill 1020 bytes of a 1024-byte payload and an 86th
    // would need 1032. The other 15 go in a second command.
    EXPECT_EQ(counts, (std::vector<DWORD>{85, 15}));
    EXPECT_EQ(chip.model.dcdWrites().size(), 100u);
    EXPECT_EQ(chip.word(0x30000000 + 99 * 4), 100u);
}

TEST_F(KtHidLoaderTest, ChunksShrinkToTheOutputReport) {
    // One byte of the 65 is not payload. Six entries would need 72 bytes, so the 12 writes go out
    // as 5 + 5 + 2.
    HidChip chip(1, {.outputLength = 65});
    const auto image = imageWithWrites(12);
    ASSERT_EQ(chip.loader.DownloadImage(file("small.imx", image.bytes())), 1);
    EXPECT_EQ(chip.commandsOfType(0x0A0A), 3u);  // 5 entries fit a 64-byte payload
    EXPECT_EQ(chip.model.dcdWrites().size(), 12u);
}

TEST_F(KtHidLoaderTest, FirmwareWithJumpSectionPreparesTheJump) {
    HidChip chip(3);
    const auto component = testimages::markedComponent(ImageKind::firmware, 0x400);
    // The third value, 0xAA, makes the download prepare the jump too; 0xCC as the second value, in
    // the last case below, prevents that.
    ASSERT_EQ(chip.loader.DownloadFirmware({0x100000, 0, 0xAA, false, 0x20}, component), 1);
    // Types 2 to 4 prepare the jump at address 0: no IVT there, so one is written below it.
    EXPECT_EQ(chip.loader.JumpAddress(), DWORD(0) - 32);
    // The unsigned subtraction wraps: 0 - 32 is address 0xFFFFFFE0.
    EXPECT_EQ(chip.word(DWORD(0) - 32), 0x402000D1u);

    HidChip first(1);
    ASSERT_EQ(first.loader.DownloadFirmware({0x100000, 0, 0xAA, false, 0}, component), 1);
    EXPECT_EQ(first.loader.JumpAddress(), 0x100000u - 32);
    EXPECT_EQ(first.loader.Jump(), 1);
    EXPECT_EQ(first.started, std::vector{ImageKind::firmware});

    HidChip csf(1);
    ASSERT_EQ(csf.loader.DownloadFirmware({0x100000, 0xCC, 0xAA, false, 0}, component), 1);
    EXPECT_EQ(csf.commandsOfType(0x0101), 0u);  // no jump prepared
}

TEST_F(KtHidLoaderTest, MemoryScripts) {
    const auto path = m_dir.path() / "init.xml";
    std::ofstream(path) << "<M><CMD addr=\"0x10\" data=\"0x1234\" format=\"16\"/>"
                           "<CMD addr=\"0x20\" data=\"5\" format=\"32\"/></M>";
    const auto script = platform::kernel::fromUtf8(path.string());
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        HidChip chip(type);
        ASSERT_EQ(chip.loader.InitMemoryDevice(script), 1);
        EXPECT_EQ(chip.model.dcdWrites(),
                  (std::vector<std::array<DWORD, 3>>{{16, 0x10, 0x1234}, {32, 0x20, 5}}));
    }

    std::ofstream big(m_dir.path() / "big.xml");
    big << "<M>";
    for (int i = 0; i < 342; ++i) {
        big << "<CMD addr=\"" << i * 4 << "\" data=\"1\" format=\"32\"/>";
    }
    big << "</M>";
    // The stream lives until the end of the test, so it is closed here. Text left in its buffer
    // would make the script a cut-off one, which fails for a different reason than its 342
    // entries.
    big.close();
    HidChip chip(1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(chip.loader.InitMemoryDevice(platform::kernel::fromUtf8((m_dir.path() / "big.xml").string())), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to initialize memory!\r\n");
    EXPECT_TRUE(chip.model.commands().empty());
    EXPECT_EQ(chip.loader.InitMemoryDevice(L"/no/such/script.xml"), 0);
    // Nor does a script cut short send anything.
    std::ofstream(m_dir.path() / "cut.xml") << "<M><CMD addr=\"0x10\" data=\"0x1234\" format=\"16\"/>";
    EXPECT_EQ(chip.loader.InitMemoryDevice(platform::kernel::fromUtf8((m_dir.path() / "cut.xml").string())), 0);
    EXPECT_TRUE(chip.model.commands().empty());
}

TEST_F(KtHidLoaderTest, ReportsTooShortFailAtTheFirstReport) {
    HidChip shortOut(2, {.outputLength = 16});
    EXPECT_EQ(shortOut.loader.DownloadFirmware({0x1000, 0, 0, false, 0}, std::vector<BYTE>(10, 1)), 0);
    HidChip shortIn(2, {.inputLength = 4});
    EXPECT_EQ(shortIn.loader.Jump(), 0);
    // No command was recorded in either case, so the length is refused before a report goes out,
    // not after an answer.
    EXPECT_TRUE(shortOut.model.commands().empty());
    EXPECT_TRUE(shortIn.model.commands().empty());
}

TEST_F(KtHidLoaderTest, SecurityWordFaultsReachTheEventLog) {
    HidChip wrong(2);
    wrong.model.setFaults({.securityWord = 0x1234});
    EXPECT_EQ(wrong.loader.Jump(), 0);
    // The log is compared as a whole, so the wording and the order of both lines count.
    EXPECT_EQ(wrong.log, L"HAB type mismatch: 0x1234!!!\r\nFailed to get HAB type from ROM, ignoredro!!!\r\n");

    HidChip silent(2);
    silent.model.setFaults({.silentFromCommand = 1});
    EXPECT_EQ(silent.loader.DownloadFirmware({0x1000, 0, 0, false, 0}, std::vector<BYTE>(10, 1)), 0);
    EXPECT_EQ(silent.log, L"Failed to read HAB type from ROM!!!\r\n");
}

TEST_F(KtHidLoaderTest, PluginImage) {
    HidChip chip(2);
    testimages::PluginImage image;
    ASSERT_EQ(chip.loader.DownloadImage(file("plugin.imx", image.bytes())), 1);
    // The download itself has started the plugin, which must run and return to the ROM before the
    // second image can be started. Jump then adds the updater, so the list also proves the order.
    EXPECT_EQ(chip.started, std::vector{ImageKind::plugin});
    EXPECT_EQ(chip.loader.Jump(), 1);
    EXPECT_EQ(chip.started, (std::vector{ImageKind::plugin, ImageKind::updater}));
}

}  // namespace
