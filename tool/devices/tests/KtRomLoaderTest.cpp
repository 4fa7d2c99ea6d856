/*
 * Drives KtRomLoader against RomBootDevice, a model of the chip's bulk boot ROM, through loading,
 * starting, status queries, flash programming and the barrier that lets type 7 chips start
 * together. A Chip connects the parts: the loader's writes go through ModelPipes straight into the
 * model, its answers are read back the same way, and a hook records the restarts. Jump starts what
 * a download left behind, so the load comes first. Faults set on the model spoil or silence its
 * answers, which lets a test fail one chosen step. Barrier group and timeout are shared between
 * loaders, so those tests build the whole group before the first jump.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/kernel/Bytes.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Threads.h"
#include "platform/kernel/Utf8.h"
#include "platform/user/Messages.h"
#include "tool/devices/FailureCause.h"
#include "sim/usb/BootImageBuilder.h"
#include "sim/usb/RomBootDevice.h"
#include "testsupport/TempDir.h"
#include "tool/devices/BootImage.h"
#include "tool/devices/KtRomLoader.h"

namespace {

using sim::usb::RomBootDevice;
using testimages::DcdBuilder;
using testimages::FlashHeaderImage;
using testimages::ImageKind;
using testimages::IvtImage;

// The bulk pipes straight onto the ROM model: a read that finds nothing waiting fails as the
// driver's bounded read does.
class ModelPipes : public KtRomPipes {
public:
    explicit ModelPipes(RomBootDevice& device) : m_device(device) {}

    bool Write(const BYTE* data, std::size_t size) override {
        m_device.writeOut(std::span<const BYTE>(data, size));
        return true;
    }
    // Succeeds only with all size bytes. The model may hand them over in pieces, so the loop asks
    // for the rest until the buffer is full; when nothing is waiting it fails, and bytes copied
    // before that stay in the buffer.
    bool Read(BYTE* data, std::size_t size) override {
        std::size_t got = 0;
        while (got < size) {
            auto bytes = m_device.readIn(size - got);
            if (!bytes) {
                SetLastError(121);
                return false;
            }
            std::copy(bytes->begin(), bytes->end(), data + got);
            got += bytes->size();
        }
        return true;
    }
    // Loaders of other chips depend on this too: one that waits at the barrier drops a member
    // whose pipes are no longer present.
    bool Present() override { return present; }
    // The chip is on the bus.
    std::atomic<bool> present{true};

    // Code 0x220008 resets the model and succeeds only when no buffer size is given. Every other
    // code is answered with the device descriptor, and the size must then match exactly, so a
    // short buffer is refused instead of filled in part.
    bool Control(DWORD code, BYTE* buffer, std::size_t size) override {
        if (code == 0x220008) {
            m_device.reset();
            return size == 0;
        }
        const auto descriptor = m_device.descriptor();
        if (size != descriptor.size()) {
            return false;
        }
        std::copy(descriptor.begin(), descriptor.end(), buffer);
        return true;
    }

private:
    RomBootDevice& m_device;
};

// A chip of one type with its model, pipes and loader, and the restarts it asked for.
struct Chip {
    // A type 7 loader belongs to the start group from its construction, before it loads or jumps,
    // and is named there by this path. Building such a Chip is therefore enough to make others
    // wait for it, and chips that share a group need different paths. The hook holds this and
    // pipes refers to model, so a Chip must not be copied or moved.
    explicit Chip(int type, DWORD security = 0x12343412, BYTE packetSize = 64,
                  std::wstring path = L"\\\\.\\usb#vid_1234&pid_0001#sim0001")
        : model(RomBootDevice::Config{type, security, packetSize}), pipes(model),
          loader(pipes, type, std::move(path)) {
        model.setRestartHook([this](RomBootDevice::Restart restart) { restarts.push_back(restart); });
    }

    DWORD word(DWORD address) const { return platform::loadLe32(model.memory(address, 4).data()); }

    RomBootDevice model;
    ModelPipes pipes;
    KtRomLoader loader;
    std::vector<RomBootDevice::Restart> restarts;
};

class KtRomLoaderTest : public testing::Test {
protected:
    void SetUp() override { platform::kernel::setSleepScale(0.01); }
    // The scale is set outside the fixture, so without this it would carry over into later tests.
    void TearDown() override { platform::kernel::setSleepScale(1.0); }

    std::wstring file(const std::string& name, const std::vector<BYTE>& bytes) {
        const auto path = m_dir.path() / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return platform::kernel::fromUtf8(path.string());
    }
    // A firmware that starts at the chip's jump is loaded.
    static bool loadedToStart(Chip& chip) {
        // The result is returned for the caller to assert on, since gtest's ASSERT macros work
        // only in functions returning void.
        return chip.loader.DownloadFirmware({0x30000000, 0, 0xAA, false, 0},
                                            testimages::markedComponent(ImageKind::firmware)) == 1;
    }
    std::wstring text(const std::string& name, const std::string& content) {
        return file(name, std::vector<BYTE>(content.begin(), content.end()));
    }

    testsupport::TempDir m_dir;
};

TEST_F(KtRomLoaderTest, IvtImageWritesItsDcdLoadsAndStartsAnUpdater) {
    Chip chip(8);
    IvtImage image;
    image.ivtOffset = 0x400;
    image.self = 0x00910400;
    image.codeOffset = 0x800;
    image.size = 0x1000;
    // The DCD writes must have reached memory before the image is loaded, because on a real chip
    // they set up the memory that the image goes into.
    image.dcd = DcdBuilder().write(0x020C4068, 0xFFFFFFFF).write(0x021B0000, 0x84180000).bytes();

    ASSERT_EQ(chip.loader.DownloadImage(file("boot.imx", image.bytes())), 1);
    EXPECT_EQ(chip.word(0x020C4068), 0xFFFFFFFFu);
    EXPECT_EQ(chip.word(0x021B0000), 0x84180000u);
    EXPECT_EQ(chip.word(0x70000000), 1u);  // init done
    // The whole file lies at self - offset, so the IVT sits at its own address.
    EXPECT_EQ(chip.word(0x00910400), BootImage::ivtHeader);
    EXPECT_EQ(chip.loader.JumpAddress(), 0x00910400u);

    // The ROM answers status in its own words, which sets the security mode.
    std::string status;
    // Length starts at 99 so that the 0 expected below shows that GetStatus set it: an answer from
    // the ROM carries no text.
    DWORD length = 99, code = 0;
    ASSERT_EQ(chip.loader.GetStatus(status, length, code), 0);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(chip.loader.SecurityMode(), 0x12343412u);

    EXPECT_EQ(chip.loader.Jump(), 1);
    EXPECT_EQ(chip.restarts, std::vector{RomBootDevice::Restart::updater});
}

TEST_F(KtRomLoaderTest, FlashHeaderImageNotAtTheStart) {
    Chip chip(5, 0x56787856);
    FlashHeaderImage image;
    image.headerOffset = 1024;  // barker at 1052
    image.destination = 0x80000000;
    // An entry is width in bytes, address and value. The three widths differ so that each must
    // turn into its own format: 4 into 32, 2 into 16 and 1 into 8.
    image.entries = {{4, 0xB8001010, 0x4}, {2, 0xB8001004, 0xBEEF}, {1, 0x43FAC001, 0x7F}};
    image.kind = ImageKind::firmware;
    const auto bytes = image.bytes();

    ASSERT_EQ(chip.loader.DownloadImage(file("boot.bin", bytes)), 1);
    EXPECT_EQ(chip.word(0xB8001010), 4u);
    // One byte more than the width is read here and in the next line. It must still be 0, which
    // shows that the 16-bit and 8-bit writes did not touch their neighbours.
    EXPECT_EQ(chip.model.memory(0xB8001004, 3), (std::vector<BYTE>{0xEF, 0xBE, 0}));
    EXPECT_EQ(chip.model.memory(0x43FAC001, 2), (std::vector<BYTE>{0x7F, 0}));
    // destination + 0x400 - 1024 receives byte 0 of the file.
    EXPECT_EQ(chip.model.memory(0x80000000, bytes.size()), bytes);
    // The DCD writes carried their widths as formats 32, 16 and 8.
    const auto commands = chip.model.commands();
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(commands[0][6], 32);
    EXPECT_EQ(commands[1][6], 16);
    EXPECT_EQ(commands[2][6], 8);
    // Then 1 to the init-done address, before the load.
    EXPECT_EQ(platform::loadBe32(commands[3].data() + 2), 0x80000000u);
    // The value is checked in the command because memory no longer shows it: the image is loaded
    // to 0x80000000 as well and overwrites the init-done word. Offset 11 follows type (2 bytes),
    // address (4), format (1) and count (4).
    EXPECT_EQ(platform::loadBe32(commands[3].data() + 11), 1u);

    EXPECT_EQ(chip.loader.Jump(), 1);
    EXPECT_EQ(chip.restarts, std::vector{RomBootDevice::Restart::firmware});
}

TEST_F(KtRomLoaderTest, PluginImageRunsItsPluginFirst) {
    Chip chip(8);
    testimages::PluginImage image;
    ASSERT_EQ(chip.loader.DownloadImage(file("plugin.imx", image.bytes())), 1);
    EXPECT_TRUE(chip.restarts.empty());  // the plugin hands control back to the ROM
    // After the plugin has run, the jump address is that of the second IVT; the first one only
    // served to start the plugin.
    EXPECT_EQ(chip.loader.JumpAddress(), image.secondSelf());
    EXPECT_EQ(chip.loader.Jump(), 1);
    EXPECT_EQ(chip.restarts, std::vector{RomBootDevice::Restart::updater});
}

TEST_F(KtRomLoaderTest, BrokenImagesFailBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        int chipType;
        std::vector<BYTE> bytes;
    };
    IvtImage noDcd;  // the bulk ROM needs the DCD tag
    auto pastEnd = IvtImage{.dcd = DcdBuilder().write(1, 2).bytes()}.bytes();
    // Offset 12 of the IVT is its DCD pointer. This value lies far outside the file, so following
    // it unchecked would read foreign memory.
    platform::storeLe32(pastEnd.data() + 12, 0x7FFF0000);
    FlashHeaderImage longDcd{.entries = {{4, 1, 2}}};
    auto longBytes = longDcd.bytes();
    // The DCD length follows the barker, at 28 + 4 = 32 from the header. It now claims 65536
    // bytes, while the single entry behind it takes only a few.
    platform::storeLe32(longBytes.data() + longDcd.headerOffset + 32, 0x10000);
    const Case cases[] = {
        {"no IVT", 8, std::vector<BYTE>(600, 0)},
        {"DCD pointer 0", 8, noDcd.bytes()},
        {"DCD pointer outside", 8, pastEnd},
        {"no barker", 5, std::vector<BYTE>(600, 0)},
        {"DCD past the end", 5, longBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new chip for each case keeps the command list empty at the start, so one case cannot
        // hide behind another.
        Chip chip(c.chipType);
        EXPECT_EQ(chip.loader.DownloadImage(file("bad.bin", c.bytes)), 0);
        EXPECT_TRUE(chip.model.commands().empty());
    }
    Chip chip(8);
    EXPECT_EQ(chip.loader.DownloadImage(L"/no/such/image.imx"), 0);
}

TEST_F(KtRomLoaderTest, MemoryScript) {
    Chip chip(6);
    // The script mixes notations: 0x12 is hexadecimal, while 4660 is decimal for 0x1234. Format 8
    // must write a single byte, so the whole word at that address reads 0x12.
    const auto script = text("init.xml",
                             "<MEM><CMD addr=\"0x53F80000\" data=\"0x12\" format=\"8\"/>"
                             "<CMD addr=\"0x53F80004\" data=\"4660\" format=\"16\"/></MEM>");
    ASSERT_EQ(chip.loader.InitMemoryDevice(script), 1);
    EXPECT_EQ(chip.word(0x53F80000), 0x12u);
    EXPECT_EQ(chip.word(0x53F80004), 0x1234u);
    EXPECT_EQ(chip.word(0x40000000), 1u);

    // Text that is no script (no XML, cut short) is refused before anything is written: not even
    // the init-done word says the memory is initialised.
    Chip plain(6);
    EXPECT_EQ(plain.loader.InitMemoryDevice(text("plain.xml", "nothing here")), 0);
    EXPECT_EQ(plain.loader.InitMemoryDevice(text("cut.xml", "<MEM><CMD addr=\"4\" data=\"5\"/>")), 0);
    EXPECT_TRUE(plain.model.commands().empty());
    EXPECT_EQ(plain.loader.InitMemoryDevice(L"/no/such/script.xml"), 0);

    // A wrong write status fails the script at its first entry.
    Chip refusing(6);
    refusing.model.setFaults({.writeStatusWord = 0x12345678});
    EXPECT_EQ(refusing.loader.InitMemoryDevice(script), 0);
    // Only the first entry went out. Neither the second one nor the init-done word follows a
    // refused write.
    EXPECT_EQ(refusing.model.commands().size(), 1u);
}

TEST_F(KtRomLoaderTest, WriteMemorySucceedsOnTheStatusWordAlone) {
    Chip chip(6);
    // A memory write is answered with the security word and then a status word. Just the first is
    // spoiled here, and the script still succeeds because the loader judges the write by the
    // second.
    chip.model.setFaults({.securityWord = 0xDEADBEEF});
    EXPECT_EQ(chip.loader.InitMemoryDevice(text("s.xml", "<M><CMD addr=\"4\" data=\"5\"/></M>")), 1);
    // A file write needs the security word.
    EXPECT_EQ(chip.loader.DownloadFirmware({0x1000, 0, 0, false, 0}, std::vector<BYTE>(64, 1)), 0);
}

TEST_F(KtRomLoaderTest, TransfersSplitByChipType) {
    Chip one(1, 0x56787856, 64);
    ASSERT_EQ(one.loader.DownloadFirmware({0x1000, 0, 0, false, 0}, std::vector<BYTE>(16384 + 100, 7)), 1);
    auto writes = one.model.outWrites();
    // The first write is the command, so the comparison starts at the second. Both chips get 16484
    // bytes and send 16384 at once; type 1 then splits the remaining 100 into 64 + 32 + 4, while
    // type 4 sends them in one piece.
    EXPECT_EQ(std::vector<std::size_t>(writes.begin() + 1, writes.end()),
              (std::vector<std::size_t>{16384, 64, 32, 4}));
    Chip four(4, 0x56787856, 64);
    ASSERT_EQ(four.loader.DownloadFirmware({0x1000, 0, 0, false, 0}, std::vector<BYTE>(16384 + 100, 7)), 1);
    writes = four.model.outWrites();
    EXPECT_EQ(std::vector<std::size_t>(writes.begin() + 1, writes.end()),
              (std::vector<std::size_t>{16384, 100}));
    // A packet size of 0 leaves the init-done address unknown.
    Chip zero(8, 0x12343412, 0);
    EXPECT_EQ(zero.loader.MaxPacketSize(), 0u);
    EXPECT_EQ(zero.loader.InitDoneAddress(), 0u);
}

TEST_F(KtRomLoaderTest, JumpOnType8BuildsAnIvtBelowPlainCode) {
    Chip chip(8);
    const auto component = testimages::markedComponent(ImageKind::updater);
    ASSERT_EQ(chip.loader.DownloadFirmware({0x20000000, 0, 0xAA, false, 0}, component), 1);
    ASSERT_EQ(chip.loader.Jump(), 1);
    // The IVT is 32 bytes long and ends where the code begins, at 0x20000000. Its entry at offset
    // 4 (32 - 28) points to the code, and its self pointer at offset 20 (32 - 12) to the IVT's own
    // address, 0x1FFFFFE0.
    EXPECT_EQ(chip.word(0x20000000 - 32), BootImage::ivtHeader);
    EXPECT_EQ(chip.word(0x20000000 - 28), 0x20000000u);
    EXPECT_EQ(chip.word(0x20000000 - 12), 0x20000000u - 32);
    EXPECT_EQ(chip.restarts, std::vector{RomBootDevice::Restart::updater});
}

TEST_F(KtRomLoaderTest, StartFailures) {
    struct Case {
        const char* name;
        sim::usb::RomFaults faults;
        ImageKind kind;
        bool marked;
    };
    const Case cases[] = {
        {"wrong completion word", {.completionWord = 0x11111111}, ImageKind::updater, true},
        {"image the chip refuses", {}, ImageKind::updater, false},
        {"silent chip", {.silentFromCommand = 1}, ImageKind::updater, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chip chip(7, 0x12343412, 64, L"\\\\.\\start-failure");
        std::string status;
        DWORD length = 0, code = 0;
        ASSERT_EQ(chip.loader.GetStatus(status, length, code), 0);
        auto component = c.marked ? testimages::markedComponent(c.kind) : std::vector<BYTE>(0x400, 0);
        ASSERT_EQ(chip.loader.DownloadFirmware({0x30000000, 0, 0xAA, false, 0}, component), 1);
        // The faults come only after the status query and the download have passed, so that Jump
        // is the step that fails. Set earlier, they could already stop the download.
        chip.model.setFaults(c.faults);
        EXPECT_EQ(chip.loader.Jump(), 0);
        EXPECT_TRUE(chip.restarts.empty());
    }
}

TEST_F(KtRomLoaderTest, RamKernelStatusFlashSizeAndProgrammingWithReadBack) {
    Chip chip(8);
    ASSERT_EQ(chip.loader.DownloadFirmware({0x10000000, 0, 0xAA, false, 0},
                                           testimages::ramKernelImage()), 1);
    ASSERT_EQ(chip.loader.Jump(), 1);
    ASSERT_TRUE(chip.model.kernelRunning());
    // A RAM kernel takes over the connection instead of restarting the chip, so it shows in
    // kernelRunning() and not in the restart list.
    EXPECT_TRUE(chip.restarts.empty());

    std::string status;
    DWORD length = 0, code = 7;
    ASSERT_EQ(chip.loader.GetStatus(status, length, code), 0);
    EXPECT_EQ(status, "RAM kernel ready");
    EXPECT_EQ(length, status.size());
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(chip.loader.SendRklCommand(6, 0, 0, 0).length, 4096u);
    EXPECT_EQ(chip.loader.SendRklCommand(0x302, 1, 0, 0).ack, 0);

    // Two blocks: 2 MiB, then 1000 bytes sent as 1024 with a zero tail and the next-block flag.
    std::string image(0x200000 + 1000, '\x5C');
    std::istringstream stream(image);
    // The first block takes 0x200000 bytes. The remaining 1000 are padded to 1024, which puts 24
    // zero bytes behind the image in flash. The last command's 0x10100 is the 0x10000 passed here
    // with the next-block flag 0x100 added.
    ASSERT_EQ(chip.loader.ProgramFlash(stream, 0x100, 5, 0x10000), 1);
    EXPECT_EQ(chip.model.flash(0x100, image.size()), std::vector<BYTE>(image.size(), 0x5C));
    EXPECT_EQ(chip.model.flash(0x100 + image.size(), 24), std::vector<BYTE>(24, 0));
    const auto commands = chip.model.commands();
    const auto& last = commands.back();
    EXPECT_EQ(platform::loadBe32(last.data() + 8), 1024u);
    EXPECT_EQ(platform::loadBe32(last.data() + 12), 0x10100u);
    EXPECT_EQ(chip.model.dataRuns().back(), 1024u);
}

// An exchange that fails on the word the chip answered keeps that answer for the operator, once:
// the request, its address, the word that came and the one that was due.
TEST_F(KtRomLoaderTest, AWrongAnswerIsKeptWithItsRequestOnce) {
    const std::wstring script =
        text("meminit.xml", "<MEMINIT><CMD addr=\"0x80000000\" data=\"0x1\" format=\"32\"/></MEMINIT>");
    const auto load = [](KtRomLoader& loader) {
        return loader.DownloadFirmware({0x30000000, 0, 0xAA, false, 0}, testimages::ramKernelImage());
    };
    BYTE buffer[16];
    const struct {
        const char* name;
        sim::usb::RomFaults faults;
        // Gives 0 on failure, like the loader's own calls. In the start case a failed load would
        // give 0 as well, but the expected words name the start, so the two cannot be confused.
        std::function<int(KtRomLoader&)> step;
        const wchar_t* words;
    } cases[] = {
        {"memory write", {.writeStatusWord = 1}, [&](KtRomLoader& loader) { return loader.InitMemoryDevice(script); },
         L"answered the memory write at 0x80000000 with 0x00000001, where its ROM confirms a write with 0x128A8A12."},
        {"file write", {.securityWord = 0x11111111}, load,
         L"answered the file write at 0x30000000 with 0x11111111, where its ROM gives its security mode (0x12343412 "
         L"or 0x56787856)."},
        {"memory read", {.securityWord = 0x1111},
         [&](KtRomLoader& loader) { return loader.ReadMemory(0x100, sizeof buffer, buffer); },
         L"answered the memory read at 0x00000100 with 0x00001111, where its ROM gives its security mode (0x12343412 "
         L"or 0x56787856)."},
        {"start", {.completionWord = 1}, [&](KtRomLoader& loader) { return load(loader) && loader.Jump(); },
         L"answered the start of the image at 0x30000000 with 0x00000001, where its ROM confirms a start with "
         L"0x88888888."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Chip chip(8);
        chip.model.setFaults(c.faults);
        EXPECT_EQ(c.step(chip.loader), 0);
        const auto answer = chip.loader.TakeWrongAnswer();
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->Words(), c.words);
        // Taking the answer clears it, so an old answer is not reported again for a later failure.
        EXPECT_FALSE(chip.loader.TakeWrongAnswer().has_value());
    }
}

// Before any image was started on it only the chip's ROM answers: a status word that is no
// security mode is the ROM's wrong one, however much it reads like a kernel's status; once a
// kernel runs, its status is the kernel's.
TEST_F(KtRomLoaderTest, AWrongSecurityWordBeforeAnyStartIsNoKernelsStatus) {
    Chip chip(8);
    chip.model.setFaults({.securityWord = 0x00001111});
    std::string status;
    DWORD length = 0, code = 0;
    // 0x1111 is neither of the two security modes, 0x12343412 and 0x56787856. The word itself
    // stays available through LastStatusWord, because the return value does not tell what the chip
    // sent.
    EXPECT_EQ(chip.loader.GetStatus(status, length, code), KtRomLoader::wrongSecurityMode);
    EXPECT_EQ(chip.loader.LastStatusWord(), std::optional<DWORD>(0x00001111));

    Chip started(8);
    ASSERT_EQ(started.loader.DownloadFirmware({0x10000000, 0, 0xAA, false, 0}, testimages::ramKernelImage()), 1);
    ASSERT_EQ(started.loader.Jump(), 1);
    ASSERT_EQ(started.loader.GetStatus(status, length, code), 0);
    EXPECT_EQ(status, "RAM kernel ready");
}

TEST_F(KtRomLoaderTest, KernelThatKeepsRefusingStatusRetriesOnce) {
    Chip chip(8);
    ASSERT_EQ(chip.loader.DownloadFirmware({0x10000000, 0, 0xAA, false, 0},
                                           testimages::ramKernelImage()), 1);
    ASSERT_EQ(chip.loader.Jump(), 1);
    chip.model.setFaults({.kernelStatusAck = 2});
    std::string status = "kept";
    DWORD length = 5, code = 6;
    // The result is the kernel's ack negated, and the caller's status text stays as it was.
    EXPECT_EQ(chip.loader.GetStatus(status, length, code), -2);
    EXPECT_EQ(status, "kept");
    const auto commands = chip.model.commands();
    // The count covers everything sent since the chip was built: the first status request and a
    // single retry. A loader that kept asking would send more.
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                            [](const auto& c) { return platform::loadBe16(c.data()) == 0x0606; }),
              2);
}

TEST_F(KtRomLoaderTest, SilentChipFailsReadsInsteadOfBlocking) {
    Chip chip(8);
    chip.model.setFaults({.silentFromCommand = 1});
    std::string status;
    DWORD length = 0, code = 0;
    // This value stands for a failed read. It differs from a negated kernel ack such as -2, which
    // needs an answer from the chip.
    EXPECT_EQ(chip.loader.GetStatus(status, length, code), -0xFFFF);
    BYTE buffer[16];
    EXPECT_EQ(chip.loader.ReadMemory(0, sizeof buffer, buffer), 0);
    // Has to follow the failed call directly, since a later call may set another error. The 121
    // comes from ModelPipes::Read.
    EXPECT_EQ(GetLastError(), 121u);
    EXPECT_EQ(chip.loader.ResetDevice(), 0);
}

TEST_F(KtRomLoaderTest, BarrierStartsType7ChipsTogether) {
    Chip first(7, 0x56787856, 64, L"\\\\.\\barrier-a");
    Chip second(7, 0x56787856, 64, L"\\\\.\\barrier-b");
    // Both loads finish before the first jump, so the second chip's Jump has nothing left to do
    // but join the barrier.
    for (Chip* chip : {&first, &second}) ASSERT_TRUE(loadedToStart(*chip));
    KtRomLoader::SetBarrierTimeout(60000);
    int firstResult = -1;
    std::thread waiting([&] { firstResult = first.loader.Jump(); });
    // The first waits for the second; neither started before both jumped.
    Sleep(30);
    // EXPECT lets the test run on to join(). An ASSERT that returned here would destroy a joinable
    // std::thread, which ends the whole program.
    EXPECT_TRUE(first.restarts.empty());
    EXPECT_EQ(second.loader.Jump(), 1);
    waiting.join();
    EXPECT_EQ(firstResult, 1);
    EXPECT_EQ(first.restarts.size(), 1u);
    EXPECT_EQ(second.restarts.size(), 1u);
}

TEST_F(KtRomLoaderTest, BarrierStartsWithoutAnAbsentMember) {
    platform::kernel::DebugCapture capture;
    // Never jumps, but its construction made it a member, so the other chip waits for it until the
    // 2000 ms are over.
    Chip absent(7, 0x56787856, 64, L"\\\\.\\barrier-absent");
    Chip present(7, 0x56787856, 64, L"\\\\.\\barrier-present");
    KtRomLoader::SetBarrierTimeout(2000);
    ASSERT_TRUE(loadedToStart(present));
    EXPECT_EQ(present.loader.Jump(), 1);
    EXPECT_EQ(present.restarts.size(), 1u);
    EXPECT_NE(capture.text().find(L"barrier-absent"), std::wstring::npos);
    // The timeout is static and would otherwise stay at 2000 for loaders in later tests.
    KtRomLoader::SetBarrierTimeout(30000);
}

// A member that waits for one that never jumps (its run failed before) says, once, which members
// it waits for and for how long at most, then starts without them.
TEST_F(KtRomLoaderTest, BarrierSaysWhomItWaitsFor) {
    Chip failed(7, 0x56787856, 64, L"\\\\.\\barrier-failed");
    Chip waiting(7, 0x56787856, 64, L"\\\\.\\barrier-says");
    KtRomLoader::SetBarrierTimeout(2000);
    ASSERT_TRUE(loadedToStart(waiting));
    std::vector<std::wstring> said;
    EXPECT_EQ(waiting.loader.Jump([&said](const std::wstring& text) { said.push_back(text); }), 1);
    // Proves that the notice came once, and guards the access to said[0] below.
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], L"Waiting for the chips of its group to start together (at most 2 s): \\\\.\\barrier-failed");
    EXPECT_EQ(waiting.restarts.size(), 1u);
    KtRomLoader::SetBarrierTimeout(30000);
}

// The group is the members on the bus: one that has left is dropped from it with a line, and the
// others start at once instead of waiting out the barrier's bound for it.
TEST_F(KtRomLoaderTest, BarrierDropsAMemberThatLeftTheBus) {
    platform::kernel::DebugCapture capture;
    Chip gone(7, 0x56787856, 64, L"\\\\.\\barrier-gone");
    Chip present(7, 0x56787856, 64, L"\\\\.\\barrier-stays");
    gone.pipes.present = false;
    // Ten minutes: a group that waited for the missing chip instead of dropping it would hold up
    // the test for all to see.
    KtRomLoader::SetBarrierTimeout(600000);
    ASSERT_TRUE(loadedToStart(present));
    EXPECT_EQ(present.loader.Jump(), 1);
    EXPECT_EQ(present.restarts.size(), 1u);
    EXPECT_NE(capture.text().find(L"barrier-gone has left the bus: the group starts without it"), std::wstring::npos)
        << capture.text();
    // The line about the chip that left says "starts without it", so it does not match this
    // search.
    EXPECT_EQ(capture.text().find(L"starting without"), std::wstring::npos) << capture.text();
    KtRomLoader::SetBarrierTimeout(30000);
}

// A member waiting for its group stops at once when its thread is told to quit (its operation is
// killed as the tool ends): the jump fails with 995 and the chip is not started.
TEST_F(KtRomLoaderTest, BarrierWaitEndsWhenTheThreadIsToldToQuit) {
    Chip waiting(7, 0x56787856, 64, L"\\\\.\\barrier-waits");
    // Stays on the bus and never jumps, so neither a start nor a dropped member can end the wait;
    // only the quit message can.
    Chip idle(7, 0x56787856, 64, L"\\\\.\\barrier-never-jumps");
    KtRomLoader::SetBarrierTimeout(600000);
    ASSERT_TRUE(loadedToStart(waiting));
    std::atomic<DWORD> threadId{0};
    std::atomic<int> result{-1};
    DWORD cause = 0;
    std::thread worker([&] {
        threadId = GetCurrentThreadId();
        // Cleared and read on the worker thread, right around Jump, so the cause found belongs to
        // this jump and not to an earlier call.
        FailureCause::Clear();
        result = waiting.loader.Jump();
        cause = FailureCause::First();
    });
    // The message is posted again until Jump returns. On Windows a post fails while the target
    // thread has no message queue yet, so a single early one could be lost and leave the worker
    // waiting for the full ten minutes.
    while (result == -1) {
        if (threadId != 0) PostThreadMessageW(threadId, WM_QUIT, 0, 0);
        Sleep(10);
    }
    // cause is a plain variable that the worker writes after result, so it may be read only once
    // the thread has been joined.
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(cause, 995u);
    EXPECT_TRUE(waiting.restarts.empty());
    KtRomLoader::SetBarrierTimeout(30000);
}

}  // namespace
