/*
 * Checks the HID commands without a device, by comparing their command blocks and by feeding
 * hand-made answers to ProcessResponse. Two families appear: family 2, whose answers are read
 * little-endian, and family 3, the Pitc commands, whose inquiry answers are read big-endian while
 * sense codes stay little-endian. The response tests build a command, play an answer into it and
 * then look at the decoded values and the response text. The remaining tests cover reading a block
 * back into parameters, an overflowing size and a missing image file.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tool/devices/api/HidDownloadFw.h"
#include "tool/devices/api/HidInquiry.h"
#include "tool/devices/api/HidPitcInquiry.h"
#include "tool/devices/api/HidPitcReadWrite.h"
#include "tool/devices/api/HidPlainCommand.h"
#include "tool/devices/api/HidRequestSense.h"

namespace {

using namespace api;

std::vector<BYTE> block(QsApi& command) {
    return std::vector<BYTE>(command.GetCdb(), command.GetCdb() + command.GetCdbSize());
}

// Pads to the 16 bytes of a block, so a case lists just the leading bytes and still demands zeros
// in the rest.
std::vector<BYTE> bytes(std::initializer_list<int> values) {
    std::vector<BYTE> result;
    for (int value : values) {
        result.push_back(static_cast<BYTE>(value));
    }
    result.resize(16, 0);
    return result;
}

TEST(HidCommands, BlocksFamiliesDirectionsAndSizes) {
    struct Case {
        std::unique_ptr<QsApi> command;
        std::vector<BYTE> block;
        BYTE family;
        BYTE direction;
        const wchar_t* name;
        UINT size;
    };
    // Number fields in the blocks are big-endian: a length of 1000 gives 00 00 03 E8. A read's
    // size is length times data size, 16 * 4 = 64, and the unknown page 5 asks for 0 bytes.
    const BYTE image[1000] = {};
    Case cases[] = {
        {std::make_unique<HidInquiry>(L"InfoPage:InfoPage_Chip,InfoParam:0x01020304"),
         bytes({0x01, 1, 1, 2, 3, 4}), 2, 0, L"Inquiry", 8},
        {std::make_unique<HidInquiry>(L"InfoPage:InfoPage_secConfig"), bytes({0x01, 3}), 2, 0,
         L"Inquiry", 4},
        {std::make_unique<HidDownloadFw>(image, 1000), bytes({0x02, 0, 0, 0x03, 0xE8}), 2, 2,
         L"DownloadFw", 1000},
        {std::make_unique<HidZovaRequestSense>(), bytes({0x03}), 2, 0, L"RequestSense", 4},
        {std::make_unique<HidDeviceReset>(), bytes({0x04}), 2, 1, L"DeviceReset", 0},
        {std::make_unique<HidDevicePowerDown>(), bytes({0x05}), 2, 1, L"DevicePowerDown", 0},
        {std::make_unique<HidTestUnitReady>(), bytes({0x10}), 3, 0, L"TestUnitReady", 0},
        {std::make_unique<HidPitcRequestSense>(), bytes({0x11}), 3, 0, L"RequestSense", 4},
        {std::make_unique<HidPitcInquiry>(L"InfoPage:InfoPage_PitcSense,InfoParam:7"),
         bytes({0x12, 2, 0, 0, 0, 7}), 3, 0, L"Inquiry", 64},
        {std::make_unique<HidPitcInquiry>(BYTE{5}, DWORD{0}), bytes({0x12, 5}), 3, 0, L"Inquiry", 0},
        {std::make_unique<HidPitcRead>(L"Address:0x100,Length:16,Flags:2,DataSize:4"),
         bytes({0x13, 0, 0, 1, 0, 0, 0, 0, 16, 0, 0, 0, 2}), 3, 0, L"Read", 64},
        {std::make_unique<HidPitcWrite>(0x200, 3, 1, image, 12),
         bytes({0x14, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 1}), 3, 2, L"Write", 12},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command->GetName().size() << " "
                                        << static_cast<int>(c.block[0]));
        EXPECT_EQ(block(*c.command), c.block);
        EXPECT_EQ(c.command->GetFamily(), c.family);
        EXPECT_EQ(c.command->GetDirection(), c.direction);
        EXPECT_EQ(c.command->GetName(), c.name);
        EXPECT_EQ(c.command->GetTransferSize(), c.size);
        EXPECT_EQ(c.command->GetTag(), 0u);
    }
}

TEST(HidCommands, InquiryPages) {
    HidInquiry chip(HidInquiry::InfoPage_Chip, 0);
    const BYTE answer[8] = {0x34, 0x12, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00};
    // The count is a 64-byte report although the page asks for 8 and the array holds no more, so
    // the command has to stop at its own transfer size.
    chip.ProcessResponse(answer, 0, 64);
    EXPECT_EQ(chip.GetChipId(), 0x1234);
    // -1 marks a status that was not read; the answer to a chip page must leave it alone.
    EXPECT_EQ(chip.GetPitcStatus(), -1);
    EXPECT_EQ(chip.GetResponseText(),
              L"Chip ID: 0x1234\r\nChip Revision: 0x0001\r\nROM Version: 0x0002\r\n"
              L"ROM Loader Protocol Version: 0x0003\r\n");

    struct Case {
        BYTE page;
        DWORD value;
        const wchar_t* text;
    };
    const Case cases[] = {
        {2, 0, L"PITC Status: READY(0x00000000)"},
        {2, 1, L"PITC Status: NOT_READY(0x00000001)"},
        {2, 9, L"PITC Status: UNKNOWN(0x00000009)"},
        {3, 0, L"ZOVA sec Config Status: DISABLE(0x00000000)"},
        {3, 1, L"ZOVA sec Config Status: PAB(0x00000001)"},
        {3, 2, L"ZOVA sec Config Status: ENGINEERING(0x00000002)"},
        {3, 3, L"ZOVA sec Config Status: PRODUCTION(0x00000003)"},
        {3, 4, L"ZOVA sec Config Status: UNKNOWN(0x00000004)"},
        {7, 0, L"Invalid Inquiry InfoPage.(0x07)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        HidInquiry inquiry(c.page, 0);
        const BYTE data[4] = {BYTE(c.value), 0, 0, 0};
        inquiry.ProcessResponse(data, 0, 4);
        EXPECT_EQ(inquiry.GetResponseText(), c.text);
        EXPECT_EQ(inquiry.GetChipId(), 0);
    }
    HidInquiry security(HidInquiry::InfoPage_secConfig, 0);
    const BYTE three[4] = {3, 0, 0, 0};
    security.ProcessResponse(three, 0, 4);
    EXPECT_EQ(security.GetSecConfig(), 3);
    // A phase too short for the answer leaves the values alone.
    HidInquiry cut(HidInquiry::InfoPage_Chip, 0);
    // These four bytes already contain the chip id 0x1234, but the page needs eight, so nothing
    // may be taken from them.
    cut.ProcessResponse(answer, 0, 4);
    EXPECT_EQ(cut.GetChipId(), 0);
}

TEST(HidCommands, PitcInquiryPages) {
    HidPitcInquiry id(HidPitcInquiry::InfoPage_Pitc, 0);
    // Big-endian: four bytes of id, then three 16-bit version parts, printed with three digits
    // each.
    const BYTE answer[10] = {0, 0, 0, 0x2A, 0, 1, 0, 2, 0, 3};
    id.ProcessResponse(answer, 0, 10);
    EXPECT_EQ(id.GetPitcId(), 0x2Au);
    EXPECT_EQ(id.GetResponseText(), L"PITC ID: 0x0000002A\r\nPITC Version: 001.002.003\r\n");

    HidPitcInquiry sense(HidPitcInquiry::InfoPage_PitcSense, 5);
    // The text ends at the first zero byte; the number in parentheses comes from the request's
    // parameter 5, not from the answer.
    BYTE text[64] = {'b', 'a', 'd', ' ', 'b', 'l', 'o', 'c', 'k'};
    sense.ProcessResponse(text, 0, 64);
    EXPECT_EQ(sense.GetResponseText(), L"PITC Sense: bad block(0x00000005)\r\n");

    HidPitcInquiry otp(HidPitcInquiry::InfoPage_OtpReg, 2);
    // Four address bytes, then one byte each for lock bit, bank, word, locked and shadowed; the
    // last three bytes are zero and do not show in the text.
    const BYTE reg[12] = {0x11, 0x22, 0x33, 0x44, 1, 2, 3, 1, 0};
    otp.ProcessResponse(reg, 0, 12);
    EXPECT_EQ(otp.GetResponseText(),
              L"OTP Register: 2\r\n Address: 0x11223344\r\n Lock Bit: 0x01\r\n OTP Bank: 0x02\r\n"
              L" OTP Word: 0x03\r\n Locked: true\r\n Shadowed: false\r\n");

    HidPitcInquiry persistent(HidPitcInquiry::InfoPage_PersistentReg, 1);
    const BYTE value[8] = {0, 0, 0, 8, 0xCA, 0xFE, 0xBA, 0xBE};
    persistent.ProcessResponse(value, 0, 8);
    EXPECT_EQ(persistent.GetResponseText(),
              L"Persistent Register: 1\r\n Address: 0x00000008\r\n Value: 0xCAFEBABE\r\n");

    HidPitcInquiry other(9, 0);
    // No response is needed for this text, since an unknown page is told from the request alone.
    EXPECT_EQ(other.GetResponseText(), L"Invalid Inquiry InfoPage.(0x09)");
}

TEST(HidCommands, SenseTexts) {
    struct Case {
        bool pitc;
        DWORD code;
        const wchar_t* text;
    };
    // The two commands have separate code tables: 0x00010001 is an invalid page for one and
    // unknown to the other.
    const Case cases[] = {
        {false, 0x00020003, L"Sense Code (0x00020003) - ROM Loader decryption failure.\r\n"},
        {false, 0x00030000, L"Sense Code (0x00030000) - Unknown.\r\n"},
        {false, 0x00010001, L"Sense Code (0x00010001) - Invalid Inquiry Page.\r\n"},
        {true, 0x00140011, L"Sense Code (0x00140011) - Buffer overflow.\r\n"},
        {true, 0x00130012, L"Sense Code (0x00130012) - Access denied.\r\n"},
        {true, 0x00120001, L"Sense Code (0x00120001) - Invalid Inquiry page.\r\n"},
        {true, 0x00010001, L"Sense Code (0x00010001) - Unknown.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<HidRequestSense> command;
        if (c.pitc) {
            command = std::make_unique<HidPitcRequestSense>();
        } else {
            command = std::make_unique<HidZovaRequestSense>();
        }
        // Least significant byte first: 0x00140011 is sent as 11 00 14 00.
        const BYTE data[4] = {BYTE(c.code), BYTE(c.code >> 8), BYTE(c.code >> 16), BYTE(c.code >> 24)};
        command->ProcessResponse(data, 0, 4);
        EXPECT_EQ(command->GetSenseCode(), c.code);
        EXPECT_EQ(command->GetResponseText(), c.text);
    }
}

TEST(HidCommands, PitcReadCollectsPiecesAndDumpsWords) {
    // 16 units of 4 bytes make 64, dumped as four lines with three line breaks between them.
    HidPitcRead read(0x100, 16, 0, 4);
    ASSERT_EQ(read.GetTransferSize(), 64u);
    std::vector<BYTE> data(64);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<BYTE>(i);
    }
    // Reports of 40 bytes: the second brings 24 of its bytes.
    read.ProcessResponse(data.data(), 0, 40);
    read.ProcessResponse(data.data() + 40, 40, 40);
    EXPECT_EQ(read.GetResponseData(), data);
    const std::wstring& text = read.GetResponseText();
    EXPECT_EQ(std::count(text.begin(), text.end(), L'\n'), 3);
    EXPECT_EQ(text.substr(0, 15), L"0000:  00010203");
    read.ProcessResponse(data.data(), 200, 40);  // past the end: nothing
}

TEST(HidCommands, ParseCdbReadsTheBlockBack) {
    HidPitcInquiry inquiry(1, 0);
    // Byte 1 is the page and bytes 2 to 5 the big-endian parameter, so byte 5 alone gives 9.
    // ParseCdb must also renew the transfer size, 12 bytes for page 3.
    inquiry.GetCdb()[1] = 3;
    inquiry.GetCdb()[5] = 9;
    inquiry.ParseCdb();
    EXPECT_EQ(inquiry.m_infoPage.m_value, 3);
    EXPECT_EQ(inquiry.m_infoParam.m_value, 9u);
    EXPECT_EQ(inquiry.GetTransferSize(), 12u);

    HidPitcRead read(0, 0, 0, 2);
    // Byte 8 is the low byte of the length. The data size is not in the block and stays 2 from the
    // constructor, so the size becomes 5 * 2 = 10.
    read.GetCdb()[8] = 5;
    read.ParseCdb();
    EXPECT_EQ(read.m_length.m_value, 5u);
    EXPECT_EQ(read.GetTransferSize(), 10u);
}

TEST(HidCommands, AReadTooLargeForItsSizeFieldAsksForNothing) {
    // 0x10000 * 0x10001 is 0x100010000, which does not fit 32 bits; cut down it would be a
    // plausible 0x10000, so the command must ask for nothing instead.
    HidPitcRead read(0, 0x10000, 0, 0x10001);
    EXPECT_EQ(read.GetTransferSize(), 0u);
    EXPECT_TRUE(read.GetResponseData().empty());
}

TEST(HidCommands, DownloadOfAMissingImageHasNoData) {
    // A file that cannot be opened leaves the command without data rather than making the
    // constructor throw.
    HidDownloadFw download(L"/no/such/pitc.sb");
    EXPECT_EQ(download.GetTransferSize(), 0u);
    EXPECT_TRUE(download.GetCommandData().empty());
}

}  // namespace
