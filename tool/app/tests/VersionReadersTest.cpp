/*
 * Exercises two readers against a simulated platform: one takes fields out of a file's version
 * resource, the other turns the system's version record and some registry values into descriptive
 * text. Scope objects put a resource or a record in place, and registry calls add keys, before the
 * code under test looks at them. The order matters in every case: set up first, then load or
 * construct the reader, then compare its answers. Expected texts are written out in full, so line
 * breaks and spaces count.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <cstring>

#include "platform/desktop/Registry.h"
#include "platform/files/FileApi.h"
#include "tool/app/CVersionResourceReader.h"
#include "tool/app/OstrelVersionResource.h"
#include "tool/app/WindowsVersionInfo.h"

namespace {

using namespace platform::desktop;

// A null module handle asks for the running executable's own path. The buffer starts zeroed, so if
// the call writes nothing the result is an empty string rather than leftover characters.
std::wstring ownPath() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// Registration comes before Load because the resource has to be known by the time the reader looks
// it up under the running program's path.
TEST(CVersionResourceReader, ReadsTheToolsOwnResource) {
    registerOstrelVersionResource();
    CVersionResourceReader reader;
    ASSERT_TRUE(reader.Load(ownPath()));
    EXPECT_EQ(reader.GetProductName(), L"Kestra Ostrel");
    EXPECT_EQ(reader.GetProductVersionText(), L"1.0.0.0");
    EXPECT_EQ(reader.GetLegalCopyright(), L"Copyright (C) Tarnwick. All rights reserved.");
    EXPECT_EQ(reader.GetOriginalFilename(), L"ostrel");
    EXPECT_EQ(reader.GetComments(), L"");
    EXPECT_EQ(reader.GetTranslationCount(), 1u);
    EXPECT_EQ(reader.GetLanguage(), 0x0409);
    // 1200 is 0x04B0, the UTF-16 code page, here paired with US English, 0x0409.
    EXPECT_EQ(reader.GetCodePage(), 1200);
    EXPECT_EQ(reader.GetFileVersion(), 0x0001000000000000ULL);
    EXPECT_EQ(reader.GetFileType(), VFT_APP);
}

// Holds the same string name under two language and code page pairs and adds no translation entry,
// so which "ProductName" comes back shows the reader's default choice.
VersionResource neutralResource() {
    VersionResource resource;
    resource.fixed.dwSignature = VS_FFI_SIGNATURE;
    resource.fixed.dwProductVersionMS = 0x00020003;
    resource.fixed.dwProductVersionLS = 0x00040005;
    resource.fixed.dwFileDateMS = 1;
    resource.fixed.dwFileDateLS = 2;
    resource.strings.push_back({0x0000, 0x04e4, L"ProductName", L"Neutral"});
    resource.strings.push_back({0x0409, 0x04b0, L"ProductName", L"English"});
    return resource;
}

TEST(CVersionResourceReader, WithoutTranslationsUsesTheNeutralDefaults) {
    VersionResourceScope scope(L"/opt/other/tool.exe", neutralResource());
    CVersionResourceReader reader;
    ASSERT_TRUE(reader.Load(L"/opt/other/tool.exe"));
    EXPECT_EQ(reader.GetTranslationCount(), 0u);
    EXPECT_EQ(reader.GetLanguage(), 0);
    // The defaults, language 0 and code page 1252 (0x04E4), match the first string entry, which is
    // why the next check expects "Neutral" and not "English".
    EXPECT_EQ(reader.GetCodePage(), 1252);
    EXPECT_EQ(reader.GetProductName(), L"Neutral");
    // The MS half goes into the upper 32 bits: 0x00020003 and 0x00040005 join to 2.3.4.5. The file
    // date below is joined in the same way from 1 and 2.
    EXPECT_EQ(reader.GetProductVersion(), 0x0002000300040005ULL);
    EXPECT_EQ(reader.GetFileDate(), 0x0000000100000002ULL);
    // With a translation count of zero, even index 0 is out of range.
    EXPECT_FALSE(reader.SelectTranslation(0));
}

TEST(CVersionResourceReader, AFileWithoutAResourceHasNoValues) {
    VersionResourceScope scope(L"/opt/other/tool.exe", neutralResource());
    CVersionResourceReader reader;
    ASSERT_TRUE(reader.Load(L"/opt/other/tool.exe"));
    // The same reader first loads a good file, so this failing load must also drop what the
    // earlier one left. The checks below would otherwise still see "Neutral" and 2.3.4.5.
    EXPECT_FALSE(reader.Load(L"/opt/other/plain.bin"));
    EXPECT_EQ(reader.GetFixedInfo(), nullptr);
    EXPECT_EQ(reader.GetProductName(), L"");
    EXPECT_EQ(reader.GetProductVersion(), 0u);
    EXPECT_EQ(reader.GetCodePage(), 1252);
}

// Builds a record from the few fields the cases vary; the rest stay zero. The defaults describe a
// workstation without suite bits. The service pack text is copied without a length check and must
// fit the field's 128 characters, terminator included.
OSVERSIONINFOEXW record(DWORD major, DWORD minor, DWORD build, DWORD platform,
                        const wchar_t* servicePack, BYTE productType = VER_NT_WORKSTATION,
                        WORD suite = 0) {
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
    info.dwMajorVersion = major;
    info.dwMinorVersion = minor;
    info.dwBuildNumber = build;
    info.dwPlatformId = platform;
    std::wcscpy(info.szCSDVersion, servicePack);
    info.wProductType = productType;
    info.wSuiteMask = suite;
    return info;
}

struct SystemCase {
    // Also becomes the last part of the generated test's name, so it has to be unique in the list
    // and made of letters, digits or underscores.
    const char* name;
    OSVERSIONINFOEXW record;
    const wchar_t* description;
    bool nt;
    bool win2000;

    // Names the case in test listings.
    friend void PrintTo(const SystemCase& c, std::ostream* os) { *os << c.name; }
};

class Systems : public testing::TestWithParam<SystemCase> {};

TEST_P(Systems, AreDescribed) {
    const SystemCase& c = GetParam();
    // Declared before the reader, so the record is in force while the reader is built and is
    // withdrawn only after the reader is gone.
    OsVersionScope scope(c.record);
    WindowsVersionInfo info;
    EXPECT_EQ(info.GetDescription(), c.description);
    EXPECT_EQ(info.IsNT(), c.nt);
    EXPECT_EQ(info.IsWin2000(), c.win2000);
    EXPECT_TRUE(info.IsBuilt());
}

// Platform 2 is the NT line, 1 is Windows 95 to Me and 0 is Win32s. Some rows pin down finer
// points: build 0x10000565 is printed as 1381, its low 16 bits; 0x80 and 0x400 together give
// Datacenter, so that suite bit wins over the web edition's; an empty service pack still leaves
// the space before "(Build 3790)".
INSTANTIATE_TEST_SUITE_P(
    WindowsVersionInfo, Systems,
    testing::Values(
        SystemCase{"Seven", defaultOsVersion(),
                   L"Microsoft Windows 7 Family,\r\nProfessional\r\nService Pack 1 (Build 7601)\r\n",
                   true, false},
        SystemCase{"XpHome", record(5, 1, 2600, 2, L"Service Pack 3", 1, VER_SUITE_PERSONAL),
                   L"Microsoft Windows XP Home Edition\r\nService Pack 3 (Build 2600)\r\n", true,
                   false},
        SystemCase{"Win2000Server", record(5, 0, 2195, 2, L"Service Pack 4", 3, VER_SUITE_ENTERPRISE),
                   L"Microsoft Windows 2000\r\nAdvanced Server\r\nService Pack 4 (Build 2195)\r\n",
                   true, true},
        SystemCase{"Server2003Web", record(5, 2, 3790, 2, L"", 3, VER_SUITE_BLADE),
                   L"Microsoft Windows Server 2003 Family,\r\nWeb Edition\r\n (Build 3790)\r\n",
                   true, false},
        SystemCase{"Server2003Datacenter", record(5, 2, 3790, 2, L"", 3, 0x80 | 0x400),
                   L"Microsoft Windows Server 2003 Family,\r\nDatacenter Edition\r\n (Build 3790)\r\n",
                   true, false},
        SystemCase{"Nt4Workstation", record(4, 0, 1381, 2, L"Service Pack 5"),
                   L"Microsoft Windows NT\r\nWorkstation 4.0\r\nService Pack 5 (Build 1381)\r\n",
                   true, false},
        SystemCase{"Nt4ServerSp6", record(4, 0, 0x10000565, 2, L"service pack 6", 3),
                   L"Microsoft Windows NT\r\nServer 4.0\r\nservice pack 6 (Build 1381)\r\n", true,
                   false},
        SystemCase{"Win95Osr2", record(4, 0, 950, 1, L" C"),
                   L"Microsoft Windows 95 OSR2\r\n", false, false},
        SystemCase{"Win98Se", record(4, 10, 2222, 1, L" A"), L"Microsoft Windows 98 SE\r\n",
                   false, false},
        SystemCase{"Me", record(4, 90, 3000, 1, L""),
                   L"Microsoft Windows Millennium Edition\r\n", false, false},
        SystemCase{"Win32s", record(3, 1, 0, 0, L""), L"Microsoft Win32s\r\n", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Registry contents outlive a single test, so the fixture empties them on the way out, and a key
// set by one test cannot change the description in the next.
class RegistryScope : public testing::Test {
protected:
    ~RegistryScope() override { registryClear(); }
};

TEST_F(RegistryScope, MediaPlayerVersionIsAppended) {
    // First half: 12 above, 0 below; second half: 4056 above, 0 below.
    const std::vector<BYTE> value = {0x00, 0x00, 12, 0x00, 0x00, 0x00, 0xD8, 0x0F};
    registrySetValue(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\MediaPlayer\\Setup\\Installed Versions",
                     L"wmplayer.exe", REG_BINARY, value);
    WindowsVersionInfo info;
    EXPECT_TRUE(info.HasNewerMediaPlayer());
    const std::wstring description = info.GetDescription();
    // Cutting at the last line break leaves just the final line, so the system text before it does
    // not matter. It also proves that nothing, not even a line break, follows the player version.
    EXPECT_EQ(description.substr(description.rfind(L"\r\n")),
              L"\r\nWindows Media Player Version: 12.00.4056.0000");
}

TEST_F(RegistryScope, ServicePack6aNeedsItsHotfix) {
    // The key is created without values: its presence alone turns "Service Pack 6" into "6a".
    registryCreateKey(HKEY_LOCAL_MACHINE,
                      L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009");
    OsVersionScope scope(record(4, 0, 1381, 2, L"Service Pack 6"));
    WindowsVersionInfo info;
    EXPECT_EQ(info.GetDescription(),
              L"Microsoft Windows NT\r\nWorkstation 4.0\r\nService Pack 6a (Build 1381)\r\n");
}

TEST_F(RegistryScope, WithoutTheExtendedRecordTheProductTypeIsRead) {
    registrySetString(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\ProductOptions",
                      L"ProductType", L"lanmannt");
    // The record itself says workstation, by the helper's default, so "Server" in the expected
    // text can only have come from the registry value set above.
    OsVersionScope scope(record(4, 0, 1381, 2, L"Service Pack 3"),
                         OsVersionScope::Support::basicOnly);
    WindowsVersionInfo info;
    EXPECT_EQ(info.GetDescription(),
              L"Microsoft Windows NT\r\nServer 4.0\r\nService Pack 3 (Build 1381)\r\n");
}

TEST_F(RegistryScope, AnUnreadableProductTypeEndsTheDescription) {
    OsVersionScope scope(record(4, 0, 1381, 2, L"Service Pack 3"),
                         OsVersionScope::Support::basicOnly);
    WindowsVersionInfo info;
    // With neither the extended record nor the registry value, the text stops after its first line
    // and counts as not built. The NT answer still holds, since the platform number is in the
    // basic record.
    EXPECT_EQ(info.GetDescription(), L"Microsoft Windows NT\r\n");
    EXPECT_FALSE(info.IsBuilt());
    EXPECT_TRUE(info.IsNT());
}

TEST(WindowsVersionInfo, NoRecordNoDescription) {
    OsVersionScope scope(defaultOsVersion(), OsVersionScope::Support::none);
    WindowsVersionInfo info;
    EXPECT_EQ(info.GetDescription(), L"");
    EXPECT_FALSE(info.IsNT());
    EXPECT_FALSE(info.IsBuilt());
}

TEST(WindowsVersionInfo, IsOnePerProcess) {
    // Compares addresses, not contents: both calls must hand out the same object.
    EXPECT_EQ(&WindowsVersionInfo::Instance(), &WindowsVersionInfo::Instance());
    EXPECT_TRUE(WindowsVersionInfo::Instance().IsNT());
}

}  // namespace
