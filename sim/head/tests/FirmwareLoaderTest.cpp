/*
 * Tests the head's firmware loader through whole command and reply texts. The tests enter the
 * loader, erase, set an address and send blocks built by blockCommand(), then compare the replies
 * and the flash image the head reports as written.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "HeadPort.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// "$WY", the block's words high byte first, their 16-bit sum high byte first, and the line end.
std::string blockCommand(const Bytes& block, int checksumError = 0) {
    // The block needs an even number of bytes, since each step takes two. A nonzero checksumError
    // shifts the sum that is sent, while the data stays right.
    std::string text = "$WY";
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < block.size(); i += 2) {
        text += static_cast<char>(block[i + 1]);
        text += static_cast<char>(block[i]);
        sum += static_cast<std::uint32_t>(block[i + 1] << 8 | block[i]);
    }
    sum += static_cast<std::uint32_t>(checksumError);
    // The sum is gathered in 32 bits, but its low 16 bits alone are sent.
    text += static_cast<char>((sum >> 8) & 0xFF);
    text += static_cast<char>(sum & 0xFF);
    text += '\n';
    return text;
}

class FirmwareLoaderTest : public HeadPort {
protected:
    void enterLoader() {
        // A failed ASSERT leaves just this helper; the calling test goes on.
        ASSERT_EQ(transact("$DL"), "@*\r\n");
        ASSERT_EQ(transact("$VE"), "@*DA1.00\r\n");
    }
};

TEST_F(FirmwareLoaderTest, ABlockTravelsAsSwappedWordsWithTheirSum) {
    Bytes block(512, 0xFF);
    block[0] = 0x01;
    block[1] = 0x02;
    block[2] = 0x03;
    block[3] = 0x04;
    std::string command = blockCommand(block);
    // 3 bytes of "$WY", 512 of data, 2 of sum and the line end make 518.
    ASSERT_EQ(command.size(), 518u);
    EXPECT_EQ(command.substr(3, 4), "\x02\x01\x04\x03");
    // The words are 0x0201, 0x0403 and 254 times 0xFFFF. The first two add up to 0x0604, and each
    // 0xFFFF takes 1 away modulo 0x10000, so 0x0604 - 0xFE = 0x0506.
    EXPECT_EQ(command.substr(515), "\x05\x06\n");

    enterLoader();
    ASSERT_EQ(transact("$FA A000 A000"), "@*A000\r\n");
    EXPECT_EQ(transact(command), "@*\r\n");
    sim::head::FlashImage image = head.writtenImage();
    ASSERT_EQ(image.size(), 1u);
    EXPECT_EQ(image.at(0xA000), block);
}

TEST_F(FirmwareLoaderTest, AWholeUpgradeStartsTheNewApplication) {
    head.setUpgradeVersion(124);
    enterLoader();
    EXPECT_EQ(transact("$BC"), "@*NOT BLANK\r\n");
    EXPECT_EQ(transact("$ES 123"), "@*\r\n");
    EXPECT_EQ(transact("$BC"), "@*OK\r\n");
    EXPECT_EQ(transact("$FA A000 A000"), "@*A000\r\n");
    // Data bytes may be anything, the line end and "$" included.
    Bytes first(512);
    for (std::size_t i = 0; i < first.size(); ++i) {
        first[i] = static_cast<std::uint8_t>(i * 7);
    }
    first[10] = '\n';
    first[11] = '$';
    first[12] = 0;
    Bytes second(512, 0x5A);
    EXPECT_EQ(transact(blockCommand(first)), "@*\r\n");
    // The refused block must not move the write address: the same data sent again with the right
    // sum is expected at 0xA200, directly after the first 512 bytes.
    EXPECT_EQ(transact(blockCommand(second, 1)), "@?CHECKSUM ERROR\r\n");
    EXPECT_EQ(transact(blockCommand(second)), "@*\r\n");
    // A new address leaves a gap, so the image holds three separate blocks in the end.
    EXPECT_EQ(transact("$FA 10000 10000"), "@*10000\r\n");
    EXPECT_EQ(transact(blockCommand(second)), "@*\r\n");
    EXPECT_EQ(transact("$RS 8"), "@*\r\n");

    EXPECT_FALSE(head.inLoader());
    EXPECT_EQ(transact("$VE\n"), "@*SA1.24\r\n");
    sim::head::FlashImage image = head.writtenImage();
    ASSERT_EQ(image.size(), 3u);
    EXPECT_EQ(image.at(0xA000), first);
    EXPECT_EQ(image.at(0xA200), second);
    EXPECT_EQ(image.at(0x10000), second);
}

TEST_F(FirmwareLoaderTest, AHeadLeftErasedComesUpInItsLoader) {
    enterLoader();
    transact("$ES 123");
    // With the application erased and no block written, the power cycle has nothing but the loader
    // to start.
    BSP_AnalogModulePowerEnable(FALSE);
    BSP_AnalogModulePowerEnable(TRUE);
    EXPECT_TRUE(head.inLoader());
    EXPECT_EQ(transact("$VE"), "@*DA1.00\r\n");
}

TEST_F(FirmwareLoaderTest, StartingInTheLoader) {
    head.startInLoader();
    EXPECT_EQ(transact("$VE\n"), "@*DA1.00\r\n");
    EXPECT_EQ(transact("$II\n"), "@?BAD COMMAND\r\n");
}

TEST_F(FirmwareLoaderTest, InjectedLoaderErrorsLackTheStar) {
    enterLoader();
    head.failLoaderReplies(2);
    EXPECT_EQ(transact("$BC"), "@?LOADER ERROR\r\n");
    EXPECT_EQ(transact("$BC"), "@?LOADER ERROR\r\n");
    // The count of 2 is used up, so the third command gets its normal answer.
    EXPECT_EQ(transact("$BC"), "@*NOT BLANK\r\n");
}

}  // namespace
