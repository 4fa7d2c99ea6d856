/*
 * Checks how UCL turns an XML update list into lists, commands and a map from chip states to
 * devices, and what it gives for absent, duplicate or malformed values. The fixture tests parse
 * one in-memory sample afresh for each test and read different parts of it, so an edit to the
 * sample can shift counts and indexes expected elsewhere. The file tests write raw bytes to a
 * temporary directory and go through LoadFile, where the declared encoding comes into play, then
 * judge the result by the return value and XmlParseInfo.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/kernel/Utf8.h"
#include "testsupport/TempDir.h"
#include "tool/app/UCL.h"

namespace {

// The oddities are test input: two lists named "Update", two RamKernel states, a lower-case
// "updater", a device name without a DEV. The text starts right after the opening parenthesis
// because XML allows its declaration only at the very beginning.
const wchar_t* const sampleUcl = LR"(<?xml version="1.0" encoding="windows-1252"?>
<UCL>
  <CFG>
    <STATE name="BootStrap" dev="ROM"/>
    <STATE name="Updater" dev="UPD"/>
    <STATE name="Finished" dev="DONE"/>
    <STATE name="updater" dev="rom"/>
    <STATE name="User" dev="NOWHERE"/>
    <STATE name="RamKernel" dev="rom"/>
    <STATE name="RamKernel" dev="upd"/>
    <DEV name="ROM" vid="1234" pid="0001"/>
    <DEV name="UPD" vid="1234" pid="0002"/>
    <DEV name="DONE" pid="0003"/>
  </CFG>
  <LIST name="Update" desc="Simulated update">
    <CMD type="boot" body="BootStrap" file="updater.sb" timeout="10">Loading updater</CMD>
    <CMD type="find" body="Updater" timeout="10"/>
    <CMD type="push" body="write @FILESIZE" file="firmware.bin">Writing firmware</CMD>
    <CMD type="drop" body="reboot" onError="ignore"/>
  </LIST>
  <LIST name="Rom" desc="ROM load">
    <CMD type="load" file="kernel.bin" address="0x80000000" loadSection="APP" setSection="dcd"
         HasFlashHeader="true" mode="Aligned" readback="FALSE" CodeOffset="0x400" Length="4096"/>
    <CMD type="rklCmd" body="FlashInit" param1="TRUE" param2="7" timeout="0x10" address="0X20"/>
    <CMD type="program" param1="False" param2="false" address="-1" timeout="abc" Length="12abc"/>
  </LIST>
  <LIST name="Update" desc="Second of the same name"/>
</UCL>
)";

class Ucl : public testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use ucl without
    // checking the load again.
    void SetUp() override { ASSERT_NE(ucl.Load(sampleUcl, &info), nullptr) << platform::kernel::toUtf8(info.errorText); }

    // Dereferences both lookups unchecked: the list must exist and the index must be below its
    // command count. For "Update" this reads the first list of that name.
    UCL::Command command(const wchar_t* list, std::size_t index) {
        return *ucl.GetList(list)->GetCommand(index);
    }

    UCL ucl;
    XmlParseInfo info;
};

TEST_F(Ucl, ListsAreFoundByExactName) {
    auto lists = ucl.GetLists();
    // Both "Update" lists count here, although a lookup by name reaches just the first.
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(lists[1].GetName(), L"Rom");
    auto update = ucl.GetList(L"Update");
    ASSERT_TRUE(update);
    EXPECT_EQ(update->GetDesc(), L"Simulated update");  // the first of two
    EXPECT_EQ(update->GetCommandCount(), 4u);
    // Valid indexes are 0 to 3; one past the end gives an empty result.
    EXPECT_FALSE(update->GetCommand(4));
    EXPECT_FALSE(ucl.GetList(L"update"));
}

TEST_F(Ucl, StatesMapToTheirDevices) {
    auto cfg = ucl.GetCfg();
    ASSERT_TRUE(cfg);
    auto states = cfg->GetStateMap();
    // Seven STATE elements make six entries: the two RamKernel ones share a key, "updater" is
    // filed under stateUnknown, and User keeps an entry although its device is null.
    ASSERT_EQ(states.size(), 6u);
    EXPECT_EQ(states.at(UCL::stateBootStrap)->GetPid(), L"0001");
    EXPECT_EQ(states.at(UCL::stateUpdater)->GetPid(), L"0002");
    EXPECT_EQ(states.at(UCL::stateFinished)->GetVid(), L"xxxx");   // absent vid
    // The STATE says "rom" and the DEV says "ROM": device names match in any case, state names do
    // not.
    EXPECT_EQ(states.at(UCL::stateUnknown)->GetName(), L"ROM");    // "updater" is no state name
    EXPECT_FALSE(states.at(UCL::stateUser));                       // names no DEV
    EXPECT_EQ(states.at(UCL::stateRamKernel)->GetName(), L"UPD");  // the later STATE wins
}

TEST_F(Ucl, CommandAttributesAndDefaults) {
    UCL::Command boot = command(L"Update", 0);
    EXPECT_EQ(boot.GetType(), L"boot");
    EXPECT_EQ(boot.GetBody(), L"BootStrap");
    EXPECT_EQ(boot.GetFile(), L"updater.sb");
    EXPECT_EQ(boot.GetTimeout(), 10);
    EXPECT_EQ(boot.GetText(), L"Loading updater");
    EXPECT_EQ(boot.ToString(),
              L"type=\"boot\" body=\"BootStrap\" file=\"updater.sb\" timeout=\"10\" "
              L"onError=\"\" text=\"Loading updater\"");

    UCL::Command drop = command(L"Update", 3);
    EXPECT_EQ(drop.GetTimeout(), 19);
    EXPECT_EQ(drop.GetOnError(), L"ignore");
    EXPECT_EQ(drop.GetIf(), L"");
    EXPECT_EQ(drop.GetAddress(), 0u);
    EXPECT_FALSE(drop.HasFlashHeader());
    EXPECT_FALSE(drop.IsAligned());
    // Readback is on unless the list turns it off, whereas the two flags above are off when
    // absent.
    EXPECT_TRUE(drop.GetReadback());
    // The argument replaces the body attribute "reboot" in the printed text.
    EXPECT_EQ(drop.ToString(L"reboot now"),
              L"type=\"drop\" body=\"reboot now\" file=\"\" timeout=\"30\" onError=\"ignore\" "
              L"text=\"\"");

    UCL::Command load = command(L"Rom", 0);
    // Above the largest signed 32-bit value, so the address has to be read as unsigned.
    EXPECT_EQ(load.GetAddress(), 0x80000000u);
    EXPECT_EQ(load.GetCodeOffset(), 0x400u);
    EXPECT_EQ(load.GetLength(), 4096u);
    EXPECT_TRUE(load.HasFlashHeader());
    EXPECT_TRUE(load.IsAligned());
    EXPECT_FALSE(load.GetReadback());
    EXPECT_EQ(UCL::Command::GetSectionCode(load.GetLoadSection()), 0xAA);
    EXPECT_EQ(UCL::Command::GetSectionCode(load.GetSetSection()), 0xEE);

    UCL::Command rkl = command(L"Rom", 1);
    // A parameter may be a truth word or a number: "TRUE" gives 1, "7" gives 7.
    EXPECT_EQ(rkl.GetParam1(), 1u);
    EXPECT_EQ(rkl.GetParam2(), 7u);
    EXPECT_EQ(rkl.GetTimeout(), 0);    // decimal reading stops at the x
    EXPECT_EQ(rkl.GetAddress(), 0u);   // only a lower-case x marks hexadecimal

    UCL::Command program = command(L"Rom", 2);
    EXPECT_EQ(program.GetParam1(), 0u);
    EXPECT_EQ(program.GetParam2(), 0u);
    // "-1" wraps round to the highest 32-bit value.
    EXPECT_EQ(program.GetAddress(), 0xFFFFFFFFu);
    // Text without leading digits reads as 0; it does not fall back to the default of a missing
    // timeout.
    EXPECT_EQ(program.GetTimeout(), 0);
    // Reading stops at the first non-digit, so "12abc" gives 12.
    EXPECT_EQ(program.GetLength(), 12u);
}

TEST(UclStates, NamesAndNumbers) {
    // Number 9 is left out: it has no name of its own and is checked separately below.
    const std::pair<int, const wchar_t*> table[] = {
        {0, L"Unknown"},   {1, L"Recovery"}, {2, L"BootStrap"}, {3, L"Updater"},
        {4, L"Finished"},  {5, L"RamKernel"}, {6, L"UserMtp"},  {7, L"UserMsc"},
        {8, L"User"},      {10, L"Disconnected"}};
    for (const auto& [number, name] : table) {
        EXPECT_EQ(UCL::GetStateNumber(name), number);
        EXPECT_EQ(UCL::GetStateName(number), name);
    }
    EXPECT_EQ(UCL::GetStateName(9), L"Unknown");
    // An unrecognised name gives 0, the same number as "Unknown", so the two cannot be told apart.
    EXPECT_EQ(UCL::GetStateNumber(L"updater"), 0);
    EXPECT_EQ(UCL::Command::GetSectionCode(L"Csf"), 0xCC);
    EXPECT_EQ(UCL::Command::GetSectionCode(L"IVT"), 0);
}

// The list is read in the encoding it declares, UTF-8 when it declares none.
TEST(UclFile, IsReadInTheEncodingItDeclares) {
    testsupport::TempDir dir;
    // Both hold the same text: the accented letter is E9 in windows-1252 and C3 A9 in UTF-8, the
    // euro sign 80 and E2 82 AC.
    const std::string files[] = {
        "<?xml version=\"1.0\" encoding=\"windows-1252\"?><UCL><LIST name=\"Caf\xE9\" desc=\"\x80\"/></UCL>",
        "<UCL><LIST name=\"Caf\xC3\xA9\" desc=\"\xE2\x82\xAC\"/></UCL>",
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        // The temporary stream closes at the end of the statement, so the bytes are on file before
        // LoadFile opens it.
        std::ofstream(dir.path() / "ucl.xml", std::ios::binary) << file;
        UCL ucl;
        XmlParseInfo info;
        ASSERT_TRUE(ucl.LoadFile(platform::kernel::fromUtf8((dir.path() / "ucl.xml").string()), info));
        ASSERT_TRUE(ucl.GetList(L"Caf\u00E9"));
        EXPECT_EQ(ucl.GetList(L"Caf\u00E9")->GetDesc(), L"\u20AC");
    }
    // An encoding the tool does not read is the reason the file is refused.
    std::ofstream(dir.path() / "ucl.xml", std::ios::binary) << "<?xml encoding=\"EBCDIC\"?><UCL/>";
    UCL refused;
    XmlParseInfo info;
    EXPECT_FALSE(refused.LoadFile(platform::kernel::fromUtf8((dir.path() / "ucl.xml").string()), info));
    // Searching backwards from position 0 can match only there, which makes this a prefix test.
    EXPECT_EQ(info.Problem().rfind(L"it is written in the encoding \"EBCDIC\"", 0), 0u);
    UCL missing;
    EXPECT_FALSE(missing.LoadFile(
        platform::kernel::fromUtf8((dir.path() / "none.xml").string()), info));
}

// A list's bytes that XML does not allow refuse it with their line, also a NUL byte, which would
// otherwise end the text there and leave the rest of the list unread; bytes that are no UTF-8 in
// a list that declares no encoding are the file's own (a file name holding them names that file).
TEST(UclFile, BytesXmlDoesNotAllowAreRefusedWithTheirLine) {
    testsupport::TempDir dir;
    const std::wstring path = platform::kernel::fromUtf8((dir.path() / "ucl.xml").string());
    const struct {
        const char* what;
        // Cases with a NUL pass their length, 53 and 29, since a plain literal would be cut at the
        // NUL. Literals split after a hex escape keep the following letters from being read as
        // more hex digits.
        std::string bytes;
        // The exact message expected; empty means the load must succeed.
        std::wstring problem;
    } cases[] = {
        {"a NUL byte in a command", std::string("<UCL>\n<LIST name=\"U\">\n<CMD>Lo\0ad</CMD>\n</LIST>\n</UCL>", 53),
         L"line 3: 0x00 where XML allows none"},
        {"a NUL byte after the list", std::string("<UCL><LIST name=\"U\"/></UCL>\n\0", 29),
         L"line 2: 0x00 where XML allows none"},
        {"a control byte in a command", "<UCL>\n<LIST name=\"U\">\n<CMD>Lo\x02" "ad</CMD>\n</LIST>\n</UCL>",
         L"line 3: 0x02 where XML allows none, in <CMD>"},
        {"bytes that are no UTF-8", "<UCL><LIST name=\"U\"><CMD file=\"Gr\xF6\xDF" "e.bin\"/></LIST></UCL>", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(dir.path() / "ucl.xml", std::ios::binary | std::ios::trunc) << c.bytes;
        UCL ucl;
        XmlParseInfo info;
        EXPECT_EQ(ucl.LoadFile(path, info), c.problem.empty());
        EXPECT_EQ(info.Problem(), c.problem);
    }
}

TEST(UclEmpty, MissingPartsGiveNone) {
    UCL ucl;
    XmlParseInfo info;
    // A root without children still loads; what is absent shows up as empty results.
    ASSERT_NE(ucl.Load(L"<UCL/>", &info), nullptr);
    EXPECT_FALSE(ucl.GetCfg());
    EXPECT_TRUE(ucl.GetLists().empty());
    EXPECT_FALSE(ucl.GetList(L"Update"));
}

}  // namespace
