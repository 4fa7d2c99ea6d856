/*
 * Tests the typed parameters that commands are configured with, and the comma-separated lists that
 * set several at once. A parameter prints either as fixed-width hex or, once it has names for its
 * values, by name; the same choice decides whether Parse reads a number or a name.
 * ParseParameterList splits the text and hands a value to the parameter registered under its key,
 * so the list tests rest on the parsing rules tested before them.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/kernel/Utf8.h"
#include "tool/devices/api/ParameterList.h"
#include "tool/devices/api/ParameterT.h"

namespace {

using property::ParameterT;

enum class Kind : std::int32_t { zero = 0, three = 3 };

// Two digits per byte of the stored type, so bool gets two and a 32-bit enum eight.
TEST(Parameter, PrintsTheTypesFullWidth) {
    EXPECT_EQ(ParameterT<unsigned char>(5).ToString(), L"0x05");
    EXPECT_EQ(ParameterT<bool>(true).ToString(), L"0x01");
    EXPECT_EQ(ParameterT<unsigned short>(0x1234).ToString(), L"0x1234");
    EXPECT_EQ(ParameterT<unsigned int>(0xABC).ToString(), L"0x00000ABC");
    EXPECT_EQ(ParameterT<int>(-1).ToString(), L"0xFFFFFFFF");
    EXPECT_EQ(ParameterT<Kind>(Kind::three).ToString(), L"0x00000003");
    EXPECT_EQ(ParameterT<unsigned long long>(1ULL << 32).ToString(), L"0x0000000100000000");
}

TEST(Parameter, PrintsByNameWhenItHasNames) {
    ParameterT<unsigned int> type(7);
    type.m_valueNames = {{0, L"Recovery"}, {1, L"Disk"}, {2, L"Msc"}, {3, L"Hid"}};
    EXPECT_EQ(type.ToString(), L"Not found.");
    type.m_value = 2;
    EXPECT_EQ(type.ToString(), L"Msc");
    EXPECT_EQ(type.GetValueNames(), (std::vector<std::wstring>{L"Recovery", L"Disk", L"Msc", L"Hid"}));
    EXPECT_TRUE(ParameterT<int>(1).GetValueNames().empty());
}

struct ParseCase {
    const wchar_t* text;
    unsigned char before;
    unsigned char after;
};

TEST(Parameter, ParsesNumbersAsFormattedInputDoes) {
    // Parsing follows the prefix: 0x is hex, a leading 0 octal (017 is 15, and 08 stops at the 8
    // and gives 0). Results are cut to the type, 300 - 256 = 44, and text without a number keeps
    // the old value.
    const ParseCase cases[] = {
        {L"0x1F", 0, 31}, {L"0X1f", 0, 31}, {L"300", 0, 44},  {L"017", 0, 15},
        {L"-1", 0, 255},  {L"  12abc", 0, 12}, {L"+7", 0, 7}, {L"abc", 9, 9},
        {L"", 9, 9},      {L"0", 9, 0},      {L"08", 9, 0},  {L"0xg", 9, 0},
    };
    for (const auto& c : cases) {
        ParameterT<unsigned char> parameter(c.before);
        // Number parsing returns 0 even when it sets the value, so the result does not report
        // success; 1 comes from a matched name.
        EXPECT_EQ(parameter.Parse(c.text), 0);
        EXPECT_EQ(parameter.m_value, c.after) << platform::kernel::toUtf8(c.text);
    }
    ParameterT<unsigned long long> sector;
    sector.Parse(L"0x123456789A");
    EXPECT_EQ(sector.m_value, 0x123456789AULL);
    ParameterT<bool> flag;
    flag.Parse(L"256");  // truncated to the byte: 0
    EXPECT_FALSE(flag.m_value);
    flag.Parse(L"2");
    EXPECT_TRUE(flag.m_value);
}

TEST(Parameter, ParsesNamesExactly) {
    ParameterT<unsigned int> type(1);
    type.m_valueNames = {{0, L"Recovery"}, {1, L"Disk"}, {2, L"Msc"}, {3, L"Hid"}};
    EXPECT_EQ(type.Parse(L"Hid"), 1);
    EXPECT_EQ(type.m_value, 3u);
    EXPECT_EQ(type.Parse(L"hid"), 0);
    EXPECT_EQ(type.m_value, 3u);
    EXPECT_EQ(type.Parse(L"2"), 0);  // a number is no name
    EXPECT_EQ(type.m_value, 3u);
}

TEST(Parameter, IsCopiedWhole) {
    ParameterT<unsigned int> a(3, 1, L"described");
    a.m_valueNames[3] = L"Three";
    ParameterT<unsigned int> b;
    b = a;
    EXPECT_EQ(b.ToString(), L"Three");
    EXPECT_EQ(b.m_default, 1u);
    EXPECT_EQ(b.GetDescription(), L"described");
}

// The map holds pointers to the fixture's members, and its keys include the colon. A fresh fixture
// per test starts the values at 0.
class DeviceSearch : public testing::Test {
protected:
    void SetUp() override {
        type.m_valueNames = {{0, L"Recovery"}, {1, L"Disk"}, {2, L"Msc"}, {3, L"Hid"}};
    }
    ParameterT<unsigned int> type{0};
    ParameterT<unsigned short> vid{0};
    ParameterT<unsigned short> pid{0};
    ParameterT<int> timeout{0};
    property::ParameterMap map{{L"Type:", &type}, {L"Vid:", &vid}, {L"Pid:", &pid},
                               {L"TimeOut:", &timeout}};
};

TEST_F(DeviceSearch, ListSetsEveryKnownKey) {
    EXPECT_EQ(property::ParseParameterList(L"Type:Msc,Vid:0x0403,Pid:0x0010,TimeOut:10", map), 1);
    EXPECT_EQ(type.m_value, 2u);
    EXPECT_EQ(vid.m_value, 0x0403);
    EXPECT_EQ(pid.m_value, 0x0010);
    EXPECT_EQ(timeout.m_value, 10);
}

TEST_F(DeviceSearch, ListSkipsWhatItCannotUse) {
    // The result is 0 although both values were set: in these lists 1 appears when Type matched a
    // name, not when numbers were read.
    EXPECT_EQ(property::ParseParameterList(L"Vid:0x1,,Pid:0x2,", map), 0);
    EXPECT_EQ(vid.m_value, 1);
    EXPECT_EQ(pid.m_value, 2);
    // No trimming: " Vid:" is not "Vid:"; items without a colon and unknown keys are skipped.
    EXPECT_EQ(property::ParseParameterList(L"Type:Hid, Vid:0x9,Junk,Other:1,TimeOut: 5", map), 1);
    EXPECT_EQ(type.m_value, 3u);
    EXPECT_EQ(vid.m_value, 1);
    EXPECT_EQ(timeout.m_value, 5);  // blanks before a number are skipped by the number reading
    EXPECT_EQ(property::ParseParameterList(L"", map), 0);
}

}  // namespace
