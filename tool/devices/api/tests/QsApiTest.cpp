/*
 * Tests what the command base class does for its derived commands, through a small ReadCommand
 * with a 16-byte block. The constructor registers a parameter and prepares the block;
 * ProcessResponse keeps received bytes and turns them into a hex dump; ResponseString describes
 * status and sense data. Because the dump is given no length and goes by the command's transfer
 * size, the tests choose that size to match the data they pass.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <cstring>
#include <numeric>

#include "tool/devices/api/ParameterT.h"
#include "tool/devices/api/QsApiT.h"

namespace {

// Only bytes, so there is no padding and the struct is 16 bytes; the size field covers block bytes
// 2 to 5.
struct TestCdb {
    BYTE operation;
    BYTE flags;
    BYTE size[4];
    BYTE rest[10];
};

// A command that reads `size` bytes, with one parameter carried in its block.
class ReadCommand final : public api::QsApiT<TestCdb> {
public:
    explicit ReadCommand(UINT size)
        : QsApiT(familyScsi, directionFromDevice, L"TestRead"), m_size(size) {
        RegisterParameter(L"Response Size", m_size);
        // Called here since a virtual call in the base constructor would not reach this override;
        // m_size and prepared already hold their values by then.
        PrepareCommand();
    }
    void PrepareCommand() override {
        m_cdb.operation = 0xC0;
        m_cdb.size[0] = static_cast<BYTE>(m_size.m_value >> 24);
        m_cdb.size[3] = static_cast<BYTE>(m_size.m_value);
        m_transferSize = m_size.m_value;
        ++prepared;
    }
    void dump(const BYTE* data, UINT perLine, UINT unit) { HexDump(data, perLine, unit); }

    property::ParameterT<unsigned int> m_size;
    int prepared = 0;
};

// A byte's value equals its offset (up to 255), so a wrong position shows in the dump.
std::vector<BYTE> counting(std::size_t n) {
    std::vector<BYTE> bytes(n);
    std::iota(bytes.begin(), bytes.end(), 0);
    return bytes;
}

TEST(QsApi, ANewCommandIsPreparedAndZeroed) {
    ReadCommand command(20);
    EXPECT_EQ(command.GetCdbSize(), 16u);
    EXPECT_EQ(command.GetCdb()[0], 0xC0);
    // The low byte of the size, 20 or 0x14, is at block byte 5: offset 2 plus index 3.
    EXPECT_EQ(command.GetCdb()[5], 20);
    EXPECT_EQ(command.GetCdb()[15], 0);
    EXPECT_EQ(command.GetTimeout(), 30u);
    EXPECT_EQ(command.GetTag(), 0u);
    EXPECT_EQ(command.GetName(), L"TestRead");
    EXPECT_EQ(command.GetTransferSize(), 20u);
    EXPECT_TRUE(command.GetResponseText().empty());
    EXPECT_EQ(command.GetParameters().at(L"Response Size")->ToString(), L"0x00000014");
}

struct DumpCase {
    const char* name;
    UINT size;
    UINT unit;
    const wchar_t* expected;

    // Names the case in test listings.
    friend void PrintTo(const DumpCase& c, std::ostream* os) { *os << c.name; }
};

class HexDumps : public testing::TestWithParam<DumpCase> {};

// Line breaks stand between lines, with none after the last one. In units of 4 the bytes keep
// their memory order, and a cut word is filled with zeros: 04 05 becomes 04050000.
TEST_P(HexDumps, AreByteForByte) {
    const DumpCase& c = GetParam();
    ReadCommand command(c.size);
    auto bytes = counting(c.size);
    command.dump(bytes.data(), 16, c.unit);
    EXPECT_EQ(command.GetResponseText(), c.expected);
}

// The last argument names the tests, so the case names must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    QsApi, HexDumps,
    testing::Values(
        DumpCase{"Sixteen", 16, 1,
                 L"0000:  00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"},
        DumpCase{"Seventeen", 17, 1,
                 L"0000:  00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\r\n0010:  10"},
        DumpCase{"Twenty", 20, 1,
                 L"0000:  00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\r\n0010:  10 11 12 13"},
        DumpCase{"Words", 20, 4,
                 L"0000:  00010203 04050607 08090A0B 0C0D0E0F\r\n0010:  10111213"},
        DumpCase{"CutWord", 6, 4, L"0000:  00010203 04050000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QsApi, ProcessResponseKeepsTheBytesAndDumpsThem) {
    ReadCommand command(3);
    const BYTE reply[] = {0xDE, 0xAD, 0x01};
    command.ProcessResponse(reply, 0, 3);
    EXPECT_EQ(command.GetResponseData(), (std::vector<BYTE>{0xDE, 0xAD, 0x01}));
    EXPECT_EQ(command.GetResponseText(), L"0000:  DE AD 01");
    // A later send replaces both.
    const BYTE again[] = {0x10, 0x20, 0x30};
    command.ProcessResponse(again, 0, 3);
    EXPECT_EQ(command.GetResponseText(), L"0000:  10 20 30");
}

TEST(QsApi, ANoDataResponseKeepsTheText) {
    ReadCommand command(0);
    command.ProcessResponse(nullptr, 0, 0);
    EXPECT_TRUE(command.GetResponseText().empty());
    EXPECT_TRUE(command.GetResponseData().empty());
}

TEST(QsApi, SetCommandDataReplacesTheDataAndPrepares) {
    ReadCommand command(4);
    // The constructor has already prepared once, so calls are counted from here.
    int before = command.prepared;
    const BYTE data[] = {1, 2, 3};
    EXPECT_EQ(command.SetCommandData(data, 3), 0u);
    EXPECT_EQ(command.GetCommandData().size(), 3u);
    EXPECT_EQ(command.prepared, before + 1);
    EXPECT_EQ(command.SetCommandData(nullptr, 0), 0u);
    EXPECT_TRUE(command.GetCommandData().empty());
    EXPECT_EQ(command.prepared, before + 2);
}

TEST(QsApi, ResponseStringReportsStatusAndSense) {
    ReadCommand command(0);
    command.SetScsiStatus(0x22);
    BYTE* sense = command.GetSenseData();
    // Fields not set below must print as zero.
    std::memset(sense, 0, api::QsApi::senseSize);
    // Bit 7 is the Valid flag and the low seven bits are the error code, 0x70.
    sense[0] = 0xF0;
    // The low nibble is sense key 9; 0x20 is the incorrect-length flag.
    sense[2] = 0x09 | 0x20;
    sense[3] = 0x12;
    sense[7] = 0x0A;
    sense[12] = 0x80;
    sense[13] = 0x01;
    sense[17] = 0xFF;
    // The match is exact, down to the blank that ends the Information line but not the
    // CommandSpecificInformation line.
    EXPECT_EQ(command.ResponseString(),
              L"SCSI Status: COMMAND_TERMINATED(0x22)\r\n"
              L"Sense data:\r\n"
              L"   ErrorCode: 0x70\r\n"
              L"   Valid: true\r\n"
              L"   SegmentNumber: 0x00\r\n"
              L"   SenseKey: VENDOR_SPECIFIC(09)\r\n"
              L"   IncorrectLength: true\r\n"
              L"   EndOfMedia: false\r\n"
              L"   FileMark: false\r\n"
              L"   Information[0-3]: 12 00 00 00 \r\n"
              L"   AdditionalSenseLength: 0x0A\r\n"
              L"   CommandSpecificInformation[0-3]: 00 00 00 00\r\n"
              L"   AdditionalSenseCode: 0x80\r\n"
              L"   AdditionalSenseCodeQualifier: 0x01\r\n"
              L"   FieldReplaceableUnitCode: 0x00\r\n"
              L"   SenseKeySpecific[0-2]: 00 00 FF\r\n");
}

TEST(QsApi, StatusLinesNameEveryKnownStatus) {
    const std::pair<BYTE, const wchar_t*> cases[] = {
        {0x00, L"GOOD(0x00)"},           {0x02, L"CHECK_CONDITION(0x02)"},
        {0x04, L"CONDITION_MET(0x04)"},  {0x08, L"BUSY(0x08)"},
        {0x10, L"INTERMEDIATE(0x10)"},   {0x14, L"INTERMEDIATE_COND_MET(0x14)"},
        {0x18, L"RESERVATION_CONFLICT(0x18)"}, {0x28, L"QUEUE_FULL(0x28)"},
        {0x01, L"UNKNOWN(0x01)"}};
    for (const auto& [status, line] : cases) {
        ReadCommand command(0);
        command.SetScsiStatus(status);
        // rfind from position 0 can match at the start only, so this is a prefix check; the line
        // break rules out a longer status text.
        EXPECT_EQ(command.ResponseString().rfind(std::wstring(L"SCSI Status: ") + line + L"\r\n", 0),
                  0u);
    }
}

TEST(QsApi, SenseKeysByName) {
    const wchar_t* names[] = {L"NO_SENSE(00)", L"ILLEGAL_REQUEST(05)", L"RESERVED(0F)"};
    const BYTE keys[] = {0, 5, 15};
    for (int i = 0; i < 3; ++i) {
        ReadCommand command(0);
        // Keys print as two hex digits without 0x, so 15 shows as 0F.
        command.GetSenseData()[2] = keys[i];
        EXPECT_NE(command.ResponseString().find(std::wstring(L"   SenseKey: ") + names[i] + L"\r\n"),
                  std::wstring::npos);
    }
}

}  // namespace
