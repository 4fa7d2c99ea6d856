/*
 * Checks the Windows-style services a desktop program calls: settings stores, version blocks, the
 * system version, registry, resources, message texts, message boxes, GUIDs, BSTRs and narrow text.
 * Each test goes through the public calls and compares results, and often GetLastError, with fixed
 * values. Much of the state behind these calls outlives a single call, so many tests install it
 * through a scope object that lasts only as long as its block. The registry value and the
 * program's own version resource are set by plain calls instead; the registry test ends by
 * clearing its state. Tests that need files on disk work in a temporary folder of their own.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/desktop/AppSettings.h"
#include "platform/desktop/Bstr.h"
#include "platform/desktop/AnsiText.h"
#include "platform/desktop/FileAppSettings.h"
#include "platform/desktop/Guid.h"
#include "platform/desktop/MemoryAppSettings.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/OsVersion.h"
#include "platform/desktop/Registry.h"
#include "platform/desktop/Resources.h"
#include "platform/desktop/SystemMessages.h"
#include "platform/desktop/VersionInfo.h"
#include "platform/files/FileApi.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Utf8.h"
#include "testsupport/TempDir.h"

namespace {

using namespace platform::desktop;
namespace fs = std::filesystem;

// Both stores answer alike: defaults for what is missing, names ignoring case.
void exerciseSettings(AppSettings& settings) {
    // These two reads must come before the writes: they show that a name not yet stored gives the
    // caller's default, so the store handed in must not hold these names already.
    EXPECT_EQ(settings.getInt(L"Options", L"Enable Event Logging", 1), 1u);
    EXPECT_EQ(settings.getString(L"Player Profile", L"Player Description", L""), L"");
    EXPECT_TRUE(settings.writeInt(L"Options", L"MaxUSBPorts", 8));
    EXPECT_TRUE(settings.writeString(L"Player Profile", L"Player Description", L"SimUpdate"));
    EXPECT_TRUE(settings.writeInt(L"Panel A", L"Hub Index", -1));
    // Section and key are spelled in another case than when written, and the default 4 differs
    // from the stored 8, so a failed lookup cannot pass for a found value.
    EXPECT_EQ(settings.getInt(L"options", L"maxusbports", 4), 8u);
    EXPECT_EQ(settings.getString(L"Player Profile", L"Player Description", L"x"), L"SimUpdate");
    // A negative number survives the store: the cast turns the result back into a signed int, so
    // what was written as -1 must read as -1 again.
    EXPECT_EQ(static_cast<int>(settings.getInt(L"Panel A", L"Hub Index", 0)), -1);
    // A default comes back with its outer blanks untouched. GetPrivateProfileStringW differs here:
    // it drops the trailing blanks of a default, as the profile tests expect.
    EXPECT_EQ(settings.getString(L"Window size", L"Rect", L"  default  "), L"  default  ");
}

TEST(AppSettings, MemoryStoreKeepsValues) {
    MemoryAppSettings settings;
    exerciseSettings(settings);
}

TEST(AppSettings, FileStoreKeepsValuesInItsFile) {
    testsupport::TempDir dir;
    // Nothing in this test creates the Tarnwick folder, so the writes succeed only if the store
    // makes the folders on the way to its file.
    fs::path file = dir.path() / "Tarnwick" / "Ostrel.ini";
    {
        // This store is gone at the end of the block, so the second one below can know the values
        // only from the file.
        FileAppSettings settings(file);
        exerciseSettings(settings);
    }
    FileAppSettings again(file);
    EXPECT_EQ(again.getInt(L"Options", L"MaxUSBPorts", 4), 8u);
    // Binary mode hands over the line ends as they are stored, so the search can insist on CRLF
    // and on the key standing directly below its section line.
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("[Player Profile]\r\nPlayer Description=SimUpdate\r\n"), std::string::npos);
}

// A text stored is the text read back, whatever it holds: a profile's name that came back otherwise
// would name another profile, or none.
TEST(AppSettings, FileStoreGivesBackEveryTextAsItWasStored) {
    testsupport::TempDir dir;
    const fs::path file = dir.path() / "Ostrel.ini";
    // Each text holds something a profile reader could alter or misread: letters outside ASCII,
    // outer blanks, a pair of quotes or a lone one, an equals sign, a leading semicolon, a
    // bracketed name, or nothing at all.
    const std::wstring texts[] = {L"\u041B\u0438\u043D\u0438\u044F3", L"Mise_\u00E0_jour", L" Alpha", L"Alpha\t",
                                  L"'Q'", L"\"Q\"", L"\"", L"a=b", L";x", L"[x]", L""};
    for (const std::wstring& text : texts) {
        SCOPED_TRACE(platform::kernel::toUtf8(text));
        // Writing and reading use separate store objects, so the text has to pass through the
        // file.
        FileAppSettings(file).writeString(L"Player Profile", L"Player Description", text);
        // The default "none" is not among the texts, so a stored empty text can be told from a
        // missing one.
        EXPECT_EQ(FileAppSettings(file).getString(L"Player Profile", L"Player Description", L"none"), text);
    }
    // A line break would end the line: such a text is not stored, and the stored one stays.
    FileAppSettings(file).writeString(L"Player Profile", L"Player Description", L"kept");
    // Written as it stands, this text would put an [Options] section line into the file.
    EXPECT_FALSE(FileAppSettings(file).writeString(L"Player Profile", L"Player Description", L"x\n[Options]"));
    EXPECT_EQ(FileAppSettings(file).getString(L"Player Profile", L"Player Description", L""), L"kept");
}

// A write the file does not take is refused with what could not be done and why; the value the
// file held stays.
TEST(AppSettings, AFileStoreSaysWhyAWriteFailed) {
    testsupport::TempDir dir;
    fs::path file = dir.path() / "Ostrel.ini";
    FileAppSettings settings(file);
    // Before any write has failed there is no error text.
    EXPECT_TRUE(settings.lastWriteError().empty());
    ASSERT_TRUE(settings.writeInt(L"Options", L"MaxUSBPorts", 8));
    fs::permissions(file, fs::perms(0444), fs::perm_options::replace);
    EXPECT_FALSE(settings.writeInt(L"Options", L"MaxUSBPorts", 12));
    EXPECT_EQ(settings.lastWriteError(), L"cannot write " + platform::kernel::fromUtf8(file.string()) +
                                             L": Access is denied.");
    EXPECT_EQ(settings.getInt(L"Options", L"MaxUSBPorts", 4), 8u);
}

TEST(AppSettings, TheUserFileLivesInTheConfigurationFolder) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // The value is copied before setenv runs, because the pointer from getenv may no longer be
    // valid once the environment changes. Later on, saved only tells whether the variable was set.
    std::string previous = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    // This is EXPECT and not ASSERT because the test must go on and restore the variable even when
    // the comparison fails.
    EXPECT_EQ(FileAppSettings::userSettingsFile(L"Tarnwick", L"Ostrel"),
              fs::path("/cfg/Tarnwick/Ostrel.ini"));
    // A variable that was not set is removed again rather than set to an empty text, so later
    // tests find the environment as it was.
    if (saved) {
        setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

TEST(AppSettings, ScopeInstallsAndRestores) {
    // The address is kept, not the contents: the test asks whether the very same store object is
    // back after the scope ends.
    AppSettings* before = &appSettings();
    {
        AppSettingsScope scope(std::make_unique<MemoryAppSettings>());
        EXPECT_NE(&appSettings(), before);
        appSettings().writeInt(L"Options", L"Refresh", 1);
        // Written through the global accessor and read through the scope, the value shows that
        // both reach one store.
        EXPECT_EQ(scope.settings().getInt(L"Options", L"Refresh", 0), 1u);
    }
    EXPECT_EQ(&appSettings(), before);
}

VersionResource sampleResource(bool withTranslation) {
    VersionResource resource;
    resource.fixed.dwSignature = VS_FFI_SIGNATURE;
    resource.fixed.dwFileVersionMS = 0x00020001;
    resource.fixed.dwFileVersionLS = 0x00030004;
    if (withTranslation) {
        // A string table is addressed by language and code page in hexadecimal: 1200 is 04b0 and
        // 1252 is 04e4, which gives the tables 040904b0 and 040704e4 that the queries name.
        resource.translations = {{0x0409, 1200}, {0x0407, 1252}};
        resource.strings.push_back({0x0409, 1200, L"ProductName", L"Kestra Ostrel"});
        resource.strings.push_back({0x0407, 1252, L"ProductName", L"Kestra Ostrel DE"});
    } else {
        resource.strings.push_back({0x0000, 1252, L"ProductName", L"Neutral"});
    }
    return resource;
}

std::wstring queryText(const std::vector<BYTE>& block, const wchar_t* path) {
    LPVOID value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), path, &value, &length)) {
        return L"<none>";
    }
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

TEST(VersionInfo, RegisteredBlocksAnswerQueries) {
    VersionResourceScope scope(L"/opt/tool/other.exe", sampleResource(true));
    // Starts at 7 so that the zero expected below must have been written by the call.
    DWORD handle = 7;
    // The path differs in case from the registered one and must still find it.
    DWORD size = GetFileVersionInfoSizeW(L"/OPT/tool/other.exe", &handle);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(handle, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(L"/opt/tool/other.exe", 0, size, block.data()));

    // VerQueryValueW hands out pointers into the block, so nothing here is freed and the block
    // must outlive every use of value.
    LPVOID value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length));
    EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(static_cast<VS_FIXEDFILEINFO*>(value)->dwFileVersionLS, 0x00030004u);
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length));
    // For the translation list the length is in bytes: two pairs of two 16-bit words make 8. Word
    // 2 is therefore the language of the second pair.
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(static_cast<WORD*>(value)[2], 0x0407);
    // The name is written "Productname" here, so string names are matched without regard to case.
    EXPECT_EQ(queryText(block, L"\\StringFileInfo\\040904b0\\Productname"), L"Kestra Ostrel");
    EXPECT_EQ(queryText(block, L"\\StringFileInfo\\040704e4\\ProductName"), L"Kestra Ostrel DE");
    EXPECT_EQ(queryText(block, L"\\StringFileInfo\\040904b0\\Comments"), L"<none>");
}

TEST(VersionInfo, WithoutTranslationsTheTableIsAbsent) {
    VersionResourceScope scope(L"/opt/tool/neutral.exe", sampleResource(false));
    std::vector<BYTE> block(GetFileVersionInfoSizeW(L"/opt/tool/neutral.exe", nullptr));
    ASSERT_TRUE(GetFileVersionInfoW(L"/opt/tool/neutral.exe", 0, static_cast<DWORD>(block.size()),
                                    block.data()));
    LPVOID value = nullptr;
    UINT length = 0;
    EXPECT_FALSE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length));
    // The string can be reached by its table name, language 0000 and code page 04e4, although no
    // translation list leads to it.
    EXPECT_EQ(queryText(block, L"\\StringFileInfo\\000004e4\\ProductName"), L"Neutral");
}

TEST(VersionInfo, FilesWithoutAResourceHaveNoBlock) {
    testsupport::TempDir dir;
    // The unnamed stream is destroyed at the end of the statement, which closes the file before it
    // is queried.
    std::ofstream(dir.path() / "plain.bin") << "x";
    std::wstring plain = platform::kernel::fromUtf8((dir.path() / "plain.bin").string());
    EXPECT_EQ(GetFileVersionInfoSizeW(plain.c_str(), nullptr), 0u);
    // The two failures are told apart by the last error: this file exists but carries no resource,
    // while the name with an "x" added belongs to no file. Each error is read before another call
    // can replace it.
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
    EXPECT_EQ(GetFileVersionInfoSizeW((plain + L"x").c_str(), nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(VersionInfo, TheProgramsOwnResourceFollowsItsPath) {
    // No path is given here; the query below succeeds only if the resource is tied to the path
    // GetModuleFileNameW reports.
    setOwnVersionResource(sampleResource(true));
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    EXPECT_GT(GetFileVersionInfoSizeW(path, nullptr), 0u);
}

TEST(OsVersion, TheDefaultRecordIsWindows7Professional) {
    OSVERSIONINFOEXW info{};
    // The size field tells GetVersionExW which form of the structure it was given, so it has to be
    // set before the call.
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info)));
    EXPECT_EQ(info.dwMajorVersion, 6u);
    EXPECT_EQ(info.dwMinorVersion, 1u);
    EXPECT_EQ(info.dwBuildNumber, 7601u);
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(std::wstring(info.szCSDVersion), L"Service Pack 1");
    EXPECT_EQ(info.wProductType, VER_NT_WORKSTATION);
    // A workstation without the personal suite bit is the professional edition, not a home one.
    EXPECT_EQ(info.wSuiteMask & VER_SUITE_PERSONAL, 0);
}

TEST(OsVersion, ScopesDecideWhichFormsAreServed) {
    // Only the version numbers are changed; the rest of the record stays as in the default.
    OSVERSIONINFOEXW nt4 = defaultOsVersion();
    nt4.dwMajorVersion = 4;
    nt4.dwMinorVersion = 0;
    // With basicOnly the extended form is refused and the basic one served, so a caller has to try
    // the large structure first and then fall back to the small one.
    OsVersionScope scope(nt4, OsVersionScope::Support::basicOnly);
    OSVERSIONINFOEXW ex{};
    ex.dwOSVersionInfoSize = sizeof ex;
    EXPECT_FALSE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&ex)));
    OSVERSIONINFOW basic{};
    basic.dwOSVersionInfoSize = sizeof basic;
    ASSERT_TRUE(GetVersionExW(&basic));
    EXPECT_EQ(basic.dwMajorVersion, 4u);
    // 12 is the size of neither form, so the call must refuse it.
    basic.dwOSVersionInfoSize = 12;
    EXPECT_FALSE(GetVersionExW(&basic));
}

TEST(Registry, ValuesAreReadBackWithTheirSizes) {
    registrySetValue(HKEY_LOCAL_MACHINE, L"Software\\Vendor\\Setup", L"Bin", REG_BINARY,
                     {1, 2, 3, 4, 5, 6, 7, 8});
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\vendor\\setup", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD type = 0;
    BYTE data[8] = {};
    // Four bytes are too few for the eight stored. The call must fail and put the needed size into
    // this variable, and the second query relies on that: it passes the 8 on without setting it
    // again.
    DWORD size = 4;
    EXPECT_EQ(RegQueryValueExW(key, L"bin", nullptr, &type, data, &size),
              static_cast<LONG>(ERROR_MORE_DATA));
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(RegQueryValueExW(key, L"bin", nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(data[7], 8);
    EXPECT_EQ(RegQueryValueExW(key, L"other", nullptr, &type, data, &size),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // The keys on the way exist; others do not.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Vendor", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // The same path under another root key is a different key.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Vendor", 0, KEY_READ, &key),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    // Clearing also removes the keys that existed only as steps on the way to a value.
    registryClear();
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Vendor", 0, KEY_READ, &key),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
}

TEST(Resources, AreFoundByTypeIdAndLanguage) {
    // The images differ in length, 3 bytes against 2, so the size alone tells which one a lookup
    // chose.
    ResourceRegistration neutral(L"JORVFWRESTYPE", 6001, LANG_NEUTRAL, {1, 2, 3});
    ResourceRegistration german(L"JORVFWRESTYPE", 6001, 0x0407, {4, 5});
    HRSRC found = FindResourceExW(nullptr, L"jorvfwrestype", MAKEINTRESOURCEW(6001), 0x0407);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(SizeofResource(nullptr, found), 2u);
    auto* bytes = static_cast<BYTE*>(LockResource(LoadResource(nullptr, found)));
    EXPECT_EQ(bytes[0], 4);
    // Another language falls back to the neutral image.
    found = FindResourceExW(nullptr, L"JORVFWRESTYPE", MAKEINTRESOURCEW(6001), 0x0409);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(SizeofResource(nullptr, found), 3u);
    // An unknown id under a known type and an unknown type give different errors.
    EXPECT_EQ(FindResourceExW(nullptr, L"JORVFWRESTYPE", MAKEINTRESOURCEW(0xFFFF), 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(FindResourceExW(nullptr, L"OTHER", MAKEINTRESOURCEW(6001), 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
}

TEST(Resources, NoneAreEmbeddedByDefault) {
    // This holds only while no registration is alive; those of the test above end with it.
    for (WORD id = 6000; id <= 6012; ++id) {
        EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(id), L"JORVFWRESTYPE"), nullptr);
    }
}

TEST(SystemMessages, GiveTheSystemsTextWithItsLineEnd) {
    wchar_t buffer[260];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, 2,
                             MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, 260, nullptr);
    // The returned count leaves out the closing null, so it is the length of the text, line end
    // included.
    EXPECT_EQ(std::wstring(buffer, n), L"The system cannot find the file specified.\r\n");
    const DWORD used[] = {0, 6, 8, 13, 87, 110, 120, 121, 995, 1067, 1167};
    for (DWORD code : used) {
        // More than 2 characters means there is text besides the CR and LF.
        EXPECT_GT(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0, buffer, 260, nullptr),
                  2u)
            << code;
    }
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 12345, 0, buffer, 260, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
    // A buffer too small for the text gives 0 and an error, not a shortened text.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 2, 0, buffer, 10, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(MessageBox, QuestionsGetTheConfiguredAnswer) {
    {
        MessageBoxAnswerScope yes(IDYES);
        EXPECT_EQ(AfxMessageBox(L"Overwrite?", MB_YESNO | MB_ICONQUESTION), IDYES);
        // The configured answer is for questions only: a box with just an OK button still returns
        // IDOK.
        EXPECT_EQ(AfxMessageBox(L"Done.", MB_OK), IDOK);
        // Both texts are recorded in the order shown. The outer parentheses keep the comma inside
        // the braces from splitting the macro's arguments.
        EXPECT_EQ(yes.asked(), (std::vector<std::wstring>{L"Overwrite?", L"Done."}));
    }
    // Without a configured answer a question is declined.
    EXPECT_EQ(AfxMessageBox(L"Overwrite?", MB_YESNO | MB_ICONQUESTION), IDNO);
}

TEST(Guid, PrintsInRegistryForm) {
    GUID guid{0x00873FDF, 0x61A8, 0x11D1, {0xAA, 0x5E, 0x00, 0xC0, 0x4F, 0xB1, 0x72, 0x8B}};
    // Two braces, 32 hexadecimal digits and 4 hyphens make 38 characters, and the closing null
    // makes 39. The returned count includes that null, and room for 38 gives 0.
    wchar_t text[39];
    EXPECT_EQ(StringFromGUID2(guid, text, 39), 39);
    EXPECT_EQ(std::wstring(text), L"{00873FDF-61A8-11D1-AA5E-00C04FB1728B}");
    EXPECT_EQ(StringFromGUID2(GUID_NULL, text, 39), 39);
    EXPECT_EQ(std::wstring(text), L"{00000000-0000-0000-0000-000000000000}");
    EXPECT_EQ(StringFromGUID2(guid, text, 38), 0);
    EXPECT_TRUE(GUID_NULL == GUID{});
    EXPECT_TRUE(guid != GUID_NULL);
}

TEST(Bstr, CarriesItsLength) {
    // The source is read up to its first null, so "hidden" is left out: 4 letters, the line feed
    // and 4 letters make 9.
    BSTR text = SysAllocString(L"line\nwith\0hidden");
    EXPECT_EQ(SysStringLen(text), 9u);
    EXPECT_EQ(std::wstring(text), L"line\nwith");
    SysFreeString(text);
    // Takes exactly three characters and adds the closing null itself, which the plain wstring
    // constructor below depends on.
    BSTR sized = SysAllocStringLen(L"abcdef", 3);
    EXPECT_EQ(std::wstring(sized), L"abc");
    SysFreeString(sized);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    SysFreeString(nullptr);
}

// The tool's text is UTF-8, and a byte that is no UTF-8 is kept: every character is written, and
// a file's bytes come back as they were.
TEST(AnsiText, IsUtf8KeepingEveryByte) {
    EXPECT_EQ(ansiToWide(std::string("\xE2\x82\xAC \xC2\xB5J")), L"\u20AC \u00B5J");
    EXPECT_EQ(wideToAnsi(std::wstring(L"\u4E00x\u00B2")), "\xE4\xB8\x80x\xC2\xB2");
    // 0x80 and 0xB5 are continuation bytes with no lead byte before them, so they are not UTF-8;
    // both must survive the way to wide text and back.
    EXPECT_EQ(wideToAnsi(ansiToWide(std::string("\x80 \xB5J"))), "\x80 \xB5J");
    EXPECT_EQ(ansiToWide(std::string()), L"");
}

}  // namespace
