/*
 * Pins the byte layout and the per-chip choices of the ROM protocol without a device. Encoded
 * commands and decoded replies are compared with hand-written bytes, and transfer splitting is
 * compared with the list of write sizes expected for a chip, packet size and length. ChipOfType
 * feeds the splitting cases as well as the table checks, so a changed table entry can fail both.
 */
#include <gtest/gtest.h>

#include "tool/devices/KtRomProtocol.h"

namespace {

TEST(KtRomProtocol, CommandBytesAreBigEndianAtTheirOffsets) {
    // Distinct bytes in the wide fields expose a swapped field or byte order. The second field, 0,
    // lands alone at offset 6, between address and count.
    ktrom::Command command{ktrom::writeFile, 0, 0x11223344, 0x00010203, 0xA1B2C3D4, 0xAA};
    const ktrom::CommandBytes expected = {0x04, 0x04, 0x11, 0x22, 0x33, 0x44, 0x00, 0x00,
                                          0x01, 0x02, 0x03, 0xA1, 0xB2, 0xC3, 0xD4, 0xAA};
    EXPECT_EQ(command.Encode(), expected);

    const ktrom::CommandBytes kernel = {0x06, 0x06, 0x02, 0x04, 0, 0, 0, 1,
                                        0, 0, 0, 2, 0xFF, 0, 0, 3};
    EXPECT_EQ(ktrom::EncodeKernelCommand(0x0204, 1, 2, 0xFF000003), kernel);
}

TEST(KtRomProtocol, KernelReplyFields) {
    const BYTE bytes[8] = {0x00, 0x03, 0x12, 0x34, 0x00, 0x00, 0x10, 0x00};
    // The first word splits in half: 0x0003 is the ack and 0x1234 the code. The second word is the
    // length.
    const auto reply = ktrom::KernelReply::Decode(bytes);
    EXPECT_EQ(reply.raw, 0x00031234u);
    EXPECT_EQ(reply.ack, 3);
    EXPECT_EQ(reply.code, 0x1234);
    EXPECT_EQ(reply.length, 0x1000u);
    // The security words read the same in either byte order.
    const BYTE rom[8] = {0x12, 0x34, 0x34, 0x12, 0, 0, 0, 0};
    EXPECT_TRUE(ktrom::IsSecurityMode(ktrom::KernelReply::Decode(rom).raw));
}

TEST(KtRomProtocol, TransferSplitting) {
    struct Case {
        int chip;
        std::size_t packet;
        std::size_t n;
        std::vector<std::size_t> writes;
    };
    // Chip 1 sends 16484 bytes as 16384, then one 64-byte packet, then the last 36 as 32 and 4;
    // chip 4 sends the remaining 100 whole.
    const Case cases[] = {
        {1, 64, 16384 + 100, {16384, 64, 32, 4}},
        {4, 64, 16384 + 100, {16384, 100}},
        {3, 512, 40, {40}},
        {8, 0, 100, {32, 32, 32, 4}},
        {8, 512, 512, std::vector<std::size_t>(16, 32)},  // not above the packet size
        {7, 512, 513, {512, 1}},
        {5, 64, 0, {}},
        {0, 64, 32768, {16384, 16384}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "chip " << c.chip << " n " << c.n);
        EXPECT_EQ(ktrom::SplitTransfer(c.n, ktrom::ChipOfType(c.chip), c.packet), c.writes);
    }
}

TEST(KtRomProtocol, ChipTable) {
    EXPECT_EQ(ktrom::ChipOfType(8).initDoneAddress, 0x70000000u);
    EXPECT_EQ(ktrom::ChipOfType(6).initDoneAddress, 0x40000000u);
    EXPECT_TRUE(ktrom::ChipOfType(7).barrierMember);
    EXPECT_FALSE(ktrom::ChipOfType(5).barrierMember);
    EXPECT_EQ(ktrom::ChipOfType(4).initDoneAddress, 0u);
    // An unknown type yields the entry of type 0.
    EXPECT_EQ(ktrom::ChipOfType(42).type, 0);
}

}  // namespace
