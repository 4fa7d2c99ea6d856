#include <gtest/gtest.h>

#include <vector>

#include "tool/devices/api/HidInquiry.h"
#include "tool/devices/api/HidPlainCommand.h"
#include "tool/devices/api/HidRequestSense.h"

namespace {

using namespace api;

std::vector<BYTE> block(QsApi& command) {
    return std::vector<BYTE>(command.GetCdb(), command.GetCdb() + command.GetCdbSize());
}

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
    Case cases[] = {
        {std::make_unique<HidInquiry>(L"InfoPage:InfoPage_Chip,InfoParam:0x01020304"),
         bytes({0x01, 1, 1, 2, 3, 4}), 2, 0, L"Inquiry", 8},
        {std::make_unique<HidInquiry>(L"InfoPage:InfoPage_secConfig"), bytes({0x01, 3}), 2, 0,
         L"Inquiry", 4},
        {std::make_unique<HidZovaRequestSense>(), bytes({0x03}), 2, 0, L"RequestSense", 4},
        {std::make_unique<HidDeviceReset>(), bytes({0x04}), 2, 1, L"DeviceReset", 0},
        {std::make_unique<HidDevicePowerDown>(), bytes({0x05}), 2, 1, L"DevicePowerDown", 0},
        {std::make_unique<HidTestUnitReady>(), bytes({0x10}), 3, 0, L"TestUnitReady", 0},
        {std::make_unique<HidPitcRequestSense>(), bytes({0x11}), 3, 0, L"RequestSense", 4},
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
    chip.ProcessResponse(answer, 0, 64);
    EXPECT_EQ(chip.GetChipId(), 0x1234);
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
    cut.ProcessResponse(answer, 0, 4);
    EXPECT_EQ(cut.GetChipId(), 0);
}

TEST(HidCommands, SenseTexts) {
    struct Case {
        bool pitc;
        DWORD code;
        const wchar_t* text;
    };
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
        const BYTE data[4] = {BYTE(c.code), BYTE(c.code >> 8), BYTE(c.code >> 16), BYTE(c.code >> 24)};
        command->ProcessResponse(data, 0, 4);
        EXPECT_EQ(command->GetSenseCode(), c.code);
        EXPECT_EQ(command->GetResponseText(), c.text);
    }
}

}  // namespace
