// The head firmware upgrade against the simulated head's loader: the steps the head receives, the
// flash it ends with compared with the image, and what happens when the loader misbehaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "AmManagerFixture.h"
#include "meter/head/AM_Upgrade.h"
#include "meter/head/AnalogModule.h"
#include "platform/files/FileApi.h"
#include "platform/kernel/UniqueHandle.h"

namespace {

using Texts = AmManagerFixture::Texts;
using Image = std::vector<std::uint8_t>;

constexpr std::size_t blockSize = AM_Upgrade::blockSize;

Image blankImage() {
    return Image(AM_Upgrade::imageSize, 0xFF);
}

// A block that is not blank, different for every block.
void fillBlock(Image& image, std::size_t block) {
    for (std::size_t i = 0; i < blockSize; ++i) {
        image[block * blockSize + i] = static_cast<std::uint8_t>((block * 7 + i * 3) % 251);
    }
}

Image imageWithBlocks(const std::vector<std::size_t>& blocks) {
    Image image = blankImage();
    for (std::size_t block : blocks) {
        fillBlock(image, block);
    }
    return image;
}

// What the head's flash should hold after the image was written: its blocks that are not blank.
sim::head::FlashImage flashOf(const Image& image) {
    sim::head::FlashImage flash;
    for (std::size_t block = 0; block < image.size() / blockSize; ++block) {
        auto first = image.begin() + static_cast<std::ptrdiff_t>(block * blockSize);
        std::vector<std::uint8_t> bytes(first, first + blockSize);
        if (std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0xFF; })) {
            flash[static_cast<std::uint32_t>(0xA000 + block * blockSize)] = std::move(bytes);
        }
    }
    return flash;
}

Texts withBlocks(Texts before, std::size_t blocks, const Texts& after) {
    before.insert(before.end(), blocks, "WY");
    before.insert(before.end(), after.begin(), after.end());
    return before;
}

const Texts fromApplication = {"VE", "DL", "VE", "BC", "ES 246", "FA A000 A000"};
const Texts resetAndCheck = {"RS 8", "VE"};

class AmManagerUpgradeTest : public AmManagerFixture {
protected:
    AmManagerUpgradeTest() {
        std::filesystem::create_directories(windowsFolder);
        // As the program does for an image in its folder.
        head.setUpgradeVersion(124);
        // The mediator restarts the head after a completed upgrade.
        events.onSensorChanged = [this] {
            manager->setPcControlMode(false);
            manager->powerOffAndOn();
            manager->restartHead();
        };
    }

    void writeImage(const std::string& name, const Image& image) {
        std::ofstream(windowsFolder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()),
                   static_cast<std::streamsize>(image.size()));
    }

    // Until the head is identified after the upgrade, or the manager gave up on it.
    void runToTheEnd() {
        start();
        processUntil([&] {
            return events.count("headSettingsChanged") > 0 || events.count("firmwareError") > 0;
        });
    }

    // The loader steps the head received: the pass-through texts without "$", blocks as "WY".
    // The manager's own commands end in a line end; the steps do not (a block brings its own).
    Texts loaderSteps() const {
        Texts steps;
        for (const std::string& text : head.transactions()) {
            if (text.rfind("$WY", 0) == 0) {
                steps.push_back("WY");
            } else if (!text.empty() && text.back() != '\n') {
                steps.push_back(text.substr(1));
            }
        }
        return steps;
    }

    std::filesystem::path windowsFolder = dir.path() / "windows";
    platform::files::MountScope windows{L"\\windows", windowsFolder};
};

TEST_F(AmManagerUpgradeTest, AFullImageIsWrittenBlockByBlock) {
    std::vector<std::size_t> all(AM_Upgrade::imageSize / blockSize);
    std::iota(all.begin(), all.end(), 0);
    Image image = imageWithBlocks(all);
    writeImage("AMA124.bin", image);
    runToTheEnd();

    EXPECT_EQ(loaderSteps(), withBlocks(fromApplication, 432, resetAndCheck));
    EXPECT_TRUE(head.writtenImage() == flashOf(image));
    EXPECT_EQ(head.writtenImage().rbegin()->first, 0x3FE00u);
    EXPECT_EQ(events.names,
              (Texts{"firmwareUpgradeStarted", "sensorChanged", "headSettingsChanged"}));
    EXPECT_EQ(head.firmwareVersion(), 124);
    EXPECT_TRUE(debug.contains(L"FU Not Started, -1\r\n"));
    EXPECT_TRUE(debug.contains(L"SendPcMessageToAnalogModule '$ES 246'\r\n"));
    EXPECT_EQ(manager->headType(), 2);
}

// A block after blank ones gets its address first, also at the start of the image.
TEST_F(AmManagerUpgradeTest, BlocksAfterGapsAreAddressedFirst) {
    Image image = imageWithBlocks({2, 3, 10, 431});
    writeImage("AMA124.bin", image);
    runToTheEnd();

    Texts expected = fromApplication;
    for (const char* step :
         {"FA A400 A400", "WY", "WY", "FA B400 B400", "WY", "FA 3FE00 3FE00", "WY", "RS 8", "VE"}) {
        expected.push_back(step);
    }
    EXPECT_EQ(loaderSteps(), expected);
    EXPECT_TRUE(head.writtenImage() == flashOf(image));
    EXPECT_EQ(events.count("sensorChanged"), 1u);
}

TEST_F(AmManagerUpgradeTest, AnImageOfBlockZeroAloneSendsOneBlock) {
    Image image = imageWithBlocks({0});
    writeImage("AMA124.bin", image);
    runToTheEnd();
    EXPECT_EQ(loaderSteps(), withBlocks(fromApplication, 1, resetAndCheck));
    EXPECT_TRUE(head.writtenImage() == flashOf(image));
}

// The head stopped after an erase: it comes up in its loader with a blank flash, so the version
// check goes straight to the loader's and the erase is skipped.
TEST_F(AmManagerUpgradeTest, AHeadInItsLoaderWithABlankFlash) {
    head.setPowered(true);
    for (std::string command : {"$DL\n", "$ES 123\n"}) {
        char reply[64];
        DWORD returned = 0;
        ASSERT_TRUE(head.ioControl(IOCTL_ANALOG_MODULE_WRITE_READ, command.data(),
                                   static_cast<DWORD>(command.size()), reply, sizeof reply,
                                   &returned));
    }
    head.clearCalls();
    Image image = imageWithBlocks({5});
    writeImage("AMA124.bin", image);
    runToTheEnd();
    EXPECT_EQ(loaderSteps(),
              (Texts{"VE", "VE", "BC", "FA A000 A000", "FA AA00 AA00", "WY", "RS 8", "VE"}));
    EXPECT_TRUE(head.writtenImage() == flashOf(image));
    EXPECT_EQ(events.count("headSettingsChanged"), 1u);
}

TEST_F(AmManagerUpgradeTest, TwoBadRepliesInARowAreRepeated) {
    head.failLoaderReplies(2);
    writeImage("AMA124.bin", imageWithBlocks({0}));
    runToTheEnd();
    EXPECT_EQ(loaderSteps(),
              withBlocks({"VE", "DL", "VE", "VE", "VE", "BC", "ES 246", "FA A000 A000"}, 1,
                         resetAndCheck));
    EXPECT_EQ(events.count("firmwareUpgradeStarted"), 1u);
    EXPECT_EQ(events.count("sensorChanged"), 1u);
}

// The third bad reply fails the run; the head is power-cycled and the next run completes.
TEST_F(AmManagerUpgradeTest, AThirdBadReplyFailsTheRun) {
    head.failLoaderReplies(3);
    writeImage("AMA124.bin", imageWithBlocks({0}));
    runToTheEnd();
    EXPECT_EQ(loaderSteps(), withBlocks({"VE", "DL", "VE", "VE", "VE", "VE", "DL", "VE", "BC",
                                         "ES 246", "FA A000 A000"},
                                        1, resetAndCheck));
    EXPECT_EQ(events.names, (Texts{"firmwareUpgradeStarted", "firmwareUpgradeStarted",
                                   "sensorChanged", "headSettingsChanged"}));
}

// The meter then goes on without the head, as with a head stuck in its loader: the screens hear
// of a head without settings, and move on to say why.
TEST_F(AmManagerUpgradeTest, ThreeFailedRunsLeaveTheHeadAlone) {
    head.failLoaderReplies(9);
    writeImage("AMA124.bin", imageWithBlocks({0}));
    runToTheEnd();
    settle();
    EXPECT_EQ(events.names,
              (Texts{"firmwareUpgradeStarted", "firmwareUpgradeStarted", "firmwareUpgradeStarted",
                     "firmwareError", "headSettingsChanged", "diagnosticValuesReceived"}));
    EXPECT_TRUE(manager->isHeadInLoader());
    EXPECT_EQ(manager->headSettings().mode, nullptr);
    // Nothing follows the last version check.
    Texts sent = commands();
    EXPECT_EQ(sent.back(), "$VE\n");
    EXPECT_EQ(head.firmwareVersion(), 123);
}

// A head that does not run the image's version after the upgrade would be upgraded again at every
// start: the run counts as failed.
TEST_F(AmManagerUpgradeTest, ARunEndingInAnotherVersionFails) {
    head.setUpgradeVersion(125);
    writeImage("AMA124.bin", imageWithBlocks({0}));
    runToTheEnd();
    EXPECT_EQ(events.count("firmwareUpgradeStarted"), 3u);
    EXPECT_EQ(events.count("firmwareError"), 1u);
    EXPECT_EQ(events.count("sensorChanged"), 0u);
}

// An image that cannot be read leaves no trace: no upgrade starts, the head link leaves
// PC-control mode, the firmware error is shown and the head is identified.
TEST_F(AmManagerUpgradeTest, AnImageThatCannotBeOpened) {
    writeImage("AMA124.bin", imageWithBlocks({0}));
    platform::UniqueHandle<> holder(CreateFileW(L"\\windows\\AMA124.bin", GENERIC_READ, 0, nullptr,
                                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder);
    start();
    processUntil([&] { return events.count("headSettingsChanged") > 0; });
    EXPECT_EQ(events.names, (Texts{"firmwareError", "headSettingsChanged"}));
    EXPECT_TRUE(debug.contains(L"AM updated is Started, -4\r\n"));
    EXPECT_EQ(loaderSteps(), Texts{});
    EXPECT_TRUE(head.writtenImage().empty());
}

TEST_F(AmManagerUpgradeTest, AHeadInItsLoaderWithoutAnImage) {
    head.startInLoader();
    start();
    processUntil([&] { return events.count("firmwareError") > 0; });
    EXPECT_TRUE(debug.contains(L"AM updated is Started, -4\r\n"));
    EXPECT_EQ(events.names, Texts{"firmwareError"});
    // The loader refuses the identification; its first command follows the switch back.
    processUntil([&] { return debug.contains(L"AM comms failure\r\n"); });
    // Out of PC-control mode the head thread fetches the events the head announces.
    head.queueStreamBlock("#");
    processUntil([&] {
        Texts sent = head.transactions();
        return std::find(sent.begin(), sent.end(), "$GE\n") != sent.end();
    });
    EXPECT_EQ(loaderSteps(), Texts{});
}

struct NotStartedCase {
    const char* name;
    const char* file;
    std::size_t size;
    const wchar_t* line;
};

void PrintTo(const NotStartedCase& c, std::ostream* out) {
    *out << c.name;
}

const NotStartedCase notStartedCases[] = {
    {"SameVersion", "AMA123.bin", AM_Upgrade::imageSize, L"FU Not Started, -1\r\n"},
    {"WrongSize", "AMA124.bin", AM_Upgrade::imageSize - 1, L"FU Not Started, -3\r\n"},
    {"NoFile", nullptr, 0, L"FU Not Started, -2\r\n"},
    // Only "AMA*.bin" names an image.
    {"OtherName", "AMB124.bin", AM_Upgrade::imageSize, L"FU Not Started, -2\r\n"},
};

class AmManagerNotStarted : public AmManagerUpgradeTest,
                            public testing::WithParamInterface<NotStartedCase> {};

TEST_P(AmManagerNotStarted, TheHeadIsIdentifiedWithoutUpgrade) {
    const NotStartedCase& c = GetParam();
    if (c.file != nullptr) {
        Image image = imageWithBlocks({0});
        image.resize(c.size, 0xFF);
        writeImage(c.file, image);
    }
    runToTheEnd();
    EXPECT_TRUE(debug.contains(c.line));
    EXPECT_EQ(events.names, Texts{"headSettingsChanged"});
    EXPECT_EQ(loaderSteps(), Texts{});
}

INSTANTIATE_TEST_SUITE_P(Images, AmManagerNotStarted, testing::ValuesIn(notStartedCases),
                         [](const testing::TestParamInfo<NotStartedCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(AmUpgradeBlocks, ABlockTravelsAsSwappedWordsWithTheirSum) {
    std::vector<std::uint8_t> block(blockSize, 0xFF);
    block[0] = 0x01;
    block[1] = 0x02;
    block[2] = 0x03;
    block[3] = 0x04;
    std::string text = AM_Upgrade::blockText(block.data());
    ASSERT_EQ(text.size(), 517u);
    EXPECT_EQ(text.substr(0, 6), "WY\x02\x01\x04\x03");
    EXPECT_EQ(text.substr(6, 4), "\xFF\xFF\xFF\xFF");
    EXPECT_EQ(text.substr(514), "\x05\x06\n");
}

TEST(AmUpgradeBlocks, AddressCommandsAreUpperCaseHexWithoutLeadingZeros) {
    EXPECT_EQ(AM_Upgrade::addressCommand(0xA000), "FA A000 A000");
    EXPECT_EQ(AM_Upgrade::addressCommand(0x3FE00), "FA 3FE00 3FE00");
}

}  // namespace
