/*
 * Checks the UTP messages, which travel inside SCSI command blocks, with no device attached. Poll,
 * Exec, Get and Put each set their own type byte, direction and data on top of the common
 * ScsiUtpMsg. The reply side needs no data phase: a helper writes a SCSI status and sense data
 * into the message, and the response code, info, size and text are then read from those two.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tool/devices/api/ScsiUtpMsg.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes cdbOf(api::QsApi& command) {
    return Bytes(command.GetCdb(), command.GetCdb() + command.GetCdbSize());
}

// Stores a device's answer as the sender would: status, then fixed-format sense data.
void answer(api::ScsiUtpMsg& message, BYTE status, BYTE key = 9, BYTE code = 0x80,
            BYTE qualifier = 0x01, DWORD info = 0, DWORD high = 0) {
    // The status and the sense data are separate inputs, and both have to be set before a response
    // getter is asked.
    message.SetScsiStatus(status);
    BYTE* sense = message.GetSenseData();
    // Clearing 18 bytes first keeps values of an earlier answer out of the fields that are not set
    // below.
    std::memset(sense, 0, 18);
    sense[0] = 0x70;
    sense[2] = key;
    // Bytes 3 to 6 carry the low 32 bits of the response value and bytes 8 to 11 the high 32 bits,
    // both big-endian.
    sense[3] = static_cast<BYTE>(info >> 24);
    sense[4] = static_cast<BYTE>(info >> 16);
    sense[5] = static_cast<BYTE>(info >> 8);
    sense[6] = static_cast<BYTE>(info);
    sense[8] = static_cast<BYTE>(high >> 24);
    sense[9] = static_cast<BYTE>(high >> 16);
    sense[10] = static_cast<BYTE>(high >> 8);
    sense[11] = static_cast<BYTE>(high);
    sense[12] = code;
    sense[13] = qualifier;
}

// Byte 0 is 0xF0, byte 1 the message type, bytes 2 to 5 the tag and bytes 6 to 13 the parameter.
// For Get and Put the parameter is the packet number; their length does not appear in the block
// and shows only as the transfer size.
TEST(UtpMessages, BlocksCarryTypeTagAndParameterBigEndian) {
    api::Exec exec(0x01020304, 0x1122334455667788ull, L"load 12");
    EXPECT_EQ(cdbOf(exec), (Bytes{0xF0, 0x01, 1, 2, 3, 4, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66,
                                  0x77, 0x88, 0, 0}));
    EXPECT_EQ(exec.GetDirection(), api::QsApi::directionToDevice);
    EXPECT_EQ(exec.GetTransferSize(), 7u);
    EXPECT_EQ(exec.GetCommandData(), (Bytes{'l', 'o', 'a', 'd', ' ', '1', '2'}));
    EXPECT_EQ(exec.GetFamily(), api::QsApi::familyUtp);
    EXPECT_EQ(exec.GetName(), L"UtpCmd");

    api::Poll poll(7, 1);
    EXPECT_EQ(cdbOf(poll), (Bytes{0xF0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(poll.GetDirection(), api::QsApi::directionNone);
    EXPECT_EQ(poll.GetTransferSize(), 0u);

    api::Get get(9, 2, 0x10000);
    EXPECT_EQ(cdbOf(get), (Bytes{0xF0, 2, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0}));
    EXPECT_EQ(get.GetDirection(), api::QsApi::directionFromDevice);
    EXPECT_EQ(get.GetTransferSize(), 0x10000u);

    Bytes block(1234, 0xA5);
    api::Put put(9, 3, block.data(), 1234);
    // Changing the caller's buffer after construction is what proves the copy.
    block[0] = 0;
    EXPECT_EQ(cdbOf(put), (Bytes{0xF0, 3, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0}));
    EXPECT_EQ(put.GetTransferSize(), 1234u);
    EXPECT_EQ(put.GetCommandData()[0], 0xA5) << "a Put holds its own copy";
}

TEST(UtpMessages, ExecTextIsAnsiWithoutTerminator) {
    api::Exec empty(1, 0, L"");
    EXPECT_EQ(empty.GetTransferSize(), 0u);
    EXPECT_TRUE(empty.GetCommandData().empty());
    // The accented letter becomes the single byte 0xE9, where UTF-8 would need two.
    api::Exec accented(1, 0, L"caf\u00E9");
    EXPECT_EQ(accented.GetCommandData(), (Bytes{'c', 'a', 'f', 0xE9}));
}

TEST(UtpMessages, Texts) {
    EXPECT_EQ(api::Poll(3, 0).ToString(), L"Poll(tag:3, lParam:None(0))");
    EXPECT_EQ(api::Poll(3, 1).ToString(), L"Poll(tag:3, lParam:GetUtpVersion(1))");
    EXPECT_EQ(api::Poll(3, 5).ToString(), L"Poll(tag:3, lParam:Unknown(5))");
    // The padded width of eight characters includes the 0x prefix, so 0x1234 prints as 0x001234;
    // zero gets no prefix and prints as eight zeros.
    EXPECT_EQ(api::Exec(4, 0x1234, L"erase").ToString(),
              L"Exec(tag:4, lParam:0x001234, cmd:erase)");
    EXPECT_EQ(api::Exec(4, 0, L"erase").ToString(), L"Exec(tag:4, lParam:00000000, cmd:erase)");
    EXPECT_EQ(api::Get(5, 1, 0x10000).ToString(), L"Get(tag:5, pkt:1, len:0x10000)");
    EXPECT_EQ(api::Get(5, 1, 0x86A0).ToString(), L"Get(tag:5, pkt:1, len:0x86a0)");
    BYTE one = 1;
    EXPECT_EQ(api::Put(6, 0, &one, 1).ToString(), L"Put(tag:6, pkt:0, len:0x01)");
    // Type 7 is none of the four known messages, so the text falls back to Unknown and shows the
    // type as cmd.
    EXPECT_EQ(api::ScsiUtpMsg(7, 1, 0, 8, 0x20).ToString(),
              L"Unknown(tag:8, lParam:0x000020, cmd:0x7)");
}

// The sense fields of one answer and what the message must make of them. The size column is 0
// except for SIZE, the one code that uses the high half.
struct ReplyCase {
    const char* name;
    BYTE status;
    BYTE key;
    BYTE code;
    BYTE qualifier;
    DWORD info;
    DWORD high;
    DWORD responseCode;
    ULONGLONG size;
    const wchar_t* text;
};

// Status 0 alone means PASS. Otherwise sense key 9 with code 0x80 forms the response code from
// code and qualifier, so 0x80 and 0x03 give 0x8003; another key gives EXIT. Only the low four bits
// of the key byte count, hence 0xE9 works as 9. In the size row, high 1 and info 100000 (0x186A0)
// join to 0x1000186A0.
TEST(UtpMessages, RepliesFromStatusAndSense) {
    const ReplyCase cases[] = {
        {"pass", 0, 0, 0, 0, 0, 0, api::ScsiUtpMsg::PASS, 0, L"PASS(0x8000)"},
        {"exit", 2, 9, 0x80, 0x01, 0xFFFFFFEA, 0, api::ScsiUtpMsg::EXIT, 0,
         L"EXIT(0x8001), Response Info: 0xffffffea"},
        {"busy", 2, 9, 0x80, 0x02, 10, 0, api::ScsiUtpMsg::BUSY, 0,
         L"BUSY(0x8002), TicksRemaining: 10"},
        {"size", 2, 9, 0x80, 0x03, 100000, 1, api::ScsiUtpMsg::SIZE, 0x1000186A0ull,
         L"SIZE(0x8003), Response Size: 0x1000186a0"},
        {"other vendor code", 2, 9, 0x80, 0x07, 3, 0, 0x8007, 0,
         L"EXIT(0x8001), Response Info: 0x3"},
        {"another sense key", 2, 5, 0x24, 0x00, 0, 0, api::ScsiUtpMsg::EXIT, 0, L"UNKNOWN"},
        {"status with key bits set high", 2, 0xE9, 0x80, 0x02, 4, 0, api::ScsiUtpMsg::BUSY, 0,
         L"BUSY(0x8002), TicksRemaining: 4"},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        api::Poll poll(1, 0);
        answer(poll, c.status, c.key, c.code, c.qualifier, c.info, c.high);
        EXPECT_EQ(poll.GetResponseCode(), c.responseCode);
        EXPECT_EQ(poll.GetResponseInfo(), c.info);
        EXPECT_EQ(poll.GetResponseSize(), c.size);
        EXPECT_EQ(poll.GetResponseText(), c.text);
    }
}

// Code 0x8007 is named UNKNOWN here, while GetResponseText words the same code as EXIT.
TEST(UtpMessages, ResponseCodeNames) {
    EXPECT_EQ(api::ScsiUtpMsg::ResponseCodeName(0x8000), L"PASS(0x8000)");
    EXPECT_EQ(api::ScsiUtpMsg::ResponseCodeName(0x8001), L"EXIT(0x8001)");
    EXPECT_EQ(api::ScsiUtpMsg::ResponseCodeName(0x8002), L"BUSY(0x8002)");
    EXPECT_EQ(api::ScsiUtpMsg::ResponseCodeName(0x8003), L"SIZE(0x8003)");
    EXPECT_EQ(api::ScsiUtpMsg::ResponseCodeName(0x8007), L"UNKNOWN(0x8007)");
}

TEST(UtpMessages, GetKeepsTheBlockWithoutADump) {
    api::Get get(1, 0, 4);
    Bytes block = {1, 2, 3, 4};
    get.ProcessResponse(block.data(), 0, 4);
    EXPECT_EQ(get.GetResponseData(), block);
    // The helper's default sense data would mean EXIT, so PASS shows that status 0 wins without a
    // look at the sense data.
    answer(get, 0);
    EXPECT_EQ(get.GetResponseText(), L"PASS(0x8000)");
}

}  // namespace
