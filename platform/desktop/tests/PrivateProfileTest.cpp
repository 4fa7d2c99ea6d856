/*
 * Checks reading and writing of INI files through the Windows profile calls and the project's own
 * section functions. The fixture puts a sample file into a fresh temporary folder before each
 * test; a test may overwrite it, then makes calls and compares either the values returned or the
 * whole file byte by byte. Comparing the whole file shows that an edit leaves comments, blank
 * lines, line ends and foreign bytes alone. The edits that differ only in call and result run as
 * one parameterised test, and failing writes are checked for their error, their message and what
 * they leave on disk.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "platform/desktop/PrivateProfile.h"
#include "platform/files/FileApi.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Utf8.h"
#include "testsupport/TempDir.h"

namespace {

namespace fs = std::filesystem;
using platform::kernel::fromUtf8;

// The odd lines are there on purpose: a commented-out key, a key and value padded with blanks, a
// quoted value, a line without an equals sign and a key repeated in another case. Several tests
// compare against this text, so a change here changes their expected results.
const char* const sampleIni =
    "; profile of the simulated device\r\n"
    "[PROFILE]\r\n"
    "VERSION=2\r\n"
    "PLAYER=SimUpdate\r\n"
    "\r\n"
    "[OPERATIONS]\r\n"
    "UTP_UPDATE=OsUpdate,30,1\r\n"
    ";KT_UPDATE=Old,1,1\r\n"
    "KT_UPDATE=RomLoad,60,0\r\n"
    "\r\n"
    "[OsUpdate]\r\n"
    "UCL_INSTALL_SECTION=Update\r\n"
    "  Spaced Key  =  spaced value  \r\n"
    "Quoted=\"  kept  \"\r\n"
    "plain line without equals\r\n"
    "ucl_install_section=Second\r\n";

class Profile : public testing::Test {
protected:
    void SetUp() override { write(sampleIni); }

    // Replaces the whole file. The unnamed stream is closed at the end of the statement, so the
    // content is on disk before the next call; binary mode keeps CR and LF as given.
    void write(const std::string& content) {
        std::ofstream(m_file, std::ios::binary) << content;
    }
    // A file that cannot be opened reads as empty text, which the test of failing writes uses for
    // a file that must not exist.
    std::string content() const {
        std::ifstream in(m_file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::wstring file() const { return fromUtf8(m_file.string()); }

    // Looks a value up with a buffer large enough for the sample values. Every use also checks
    // that the returned count equals the number of characters before the closing null.
    std::wstring get(const wchar_t* section, const wchar_t* key, const wchar_t* fallback = L"def") {
        wchar_t buffer[260] = {};
        DWORD n = GetPrivateProfileStringW(section, key, fallback, buffer, 260, file().c_str());
        EXPECT_EQ(n, std::wstring(buffer).size());
        return buffer;
    }

    // The folder must be declared before the file path, whose initialiser uses it.
    testsupport::TempDir m_dir;
    fs::path m_file = m_dir.path() / "player.ini";
};

struct Lookup {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* expected;
};

TEST_F(Profile, ValuesAreFoundAsTheSystemFindsThem) {
    const Lookup cases[] = {
        {L"PROFILE", L"VERSION", L"2"},
        {L"profile", L"player", L"SimUpdate"},               // names ignore case
        {L"OsUpdate", L"Spaced Key", L"spaced value"},       // key and value trimmed
        {L"OsUpdate", L"Quoted", L"  kept  "},               // one pair of quotes dropped
        {L"OsUpdate", L"UCL_INSTALL_SECTION", L"Update"},    // the first of duplicates
        {L"OPERATIONS", L";KT_UPDATE", L"def"},              // a comment is no key
        {L"PROFILE", L"MISSING", L"def"},
        {L"NoSuchSection", L"VERSION", L"def"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(get(c.section, c.key), c.expected) << platform::kernel::toUtf8(c.key);
    }
    // The caller's default loses its trailing blanks, and a null default counts as an empty one.
    EXPECT_EQ(get(L"PROFILE", L"MISSING", L"trailing   "), L"trailing");
    EXPECT_EQ(get(L"PROFILE", L"MISSING", nullptr), L"");
}

TEST_F(Profile, AMissingFileGivesTheDefault) {
    wchar_t buffer[32] = {};
    // The added "x" names a file that does not exist. The default is still delivered with its
    // length, 4 for "none", and only the last error tells that the file was missing.
    DWORD n = GetPrivateProfileStringW(L"PROFILE", L"VERSION", L"none", buffer, 32,
                                       (file() + L"x").c_str());
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::wstring(buffer), L"none");
    EXPECT_EQ(GetPrivateProfileIntW(L"PROFILE", L"VERSION", 7, (file() + L"x").c_str()), 7u);
}

TEST_F(Profile, CutValuesAndListsReportTheirLength) {
    wchar_t buffer[5];
    // Room for 5 holds 4 characters and the closing null, so a cut value reports the size less 1.
    EXPECT_EQ(GetPrivateProfileStringW(L"PROFILE", L"PLAYER", L"", buffer, 5, file().c_str()), 4u);
    EXPECT_EQ(std::wstring(buffer), L"SimU");

    // Section names "PROFILE", "OPERATIONS", "OsUpdate" cut to 12 characters.
    wchar_t names[12];
    // A list ends with two nulls, so a cut list reports the size less 2: "PROFILE" with its null
    // takes 8 places and "OP" two more, which makes 10 of 12.
    EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, L"", names, 12, file().c_str()), 10u);
    EXPECT_EQ(std::wstring(names, 12), std::wstring(L"PROFILE\0OP\0\0", 12));

    wchar_t all[64];
    DWORD n = GetPrivateProfileStringW(nullptr, nullptr, L"", all, 64, file().c_str());
    // The count takes in the null after each name but not the last one of the list: 8 + 11 + 9 =
    // 28. Hence n + 1 characters are compared, and the expected text has its length given because
    // it contains nulls.
    EXPECT_EQ(std::wstring(all, n + 1),
              std::wstring(L"PROFILE\0OPERATIONS\0OsUpdate\0\0", 29));
    n = GetPrivateProfileStringW(L"PROFILE", nullptr, L"", all, 64, file().c_str());
    EXPECT_EQ(std::wstring(all, n + 1), std::wstring(L"VERSION\0PLAYER\0\0", 16));
}

TEST_F(Profile, SectionLinesComeAsWrittenWithoutComments) {
    wchar_t buffer[256];
    DWORD n = GetPrivateProfileSectionW(L"operations", buffer, 256, file().c_str());
    // The first line takes 25 characters with its null and the second 23; the null that ends the
    // list makes 49.
    EXPECT_EQ(std::wstring(buffer, n + 1),
              std::wstring(L"UTP_UPDATE=OsUpdate,30,1\0KT_UPDATE=RomLoad,60,0\0\0", 49));
    // Only the outer blanks of a line are dropped here. Blanks around the equals sign, quotes,
    // repeated keys and lines without an equals sign all stay, unlike in a lookup by key.
    EXPECT_EQ(platform::desktop::readProfileSection(file(), L"OsUpdate"),
              (std::vector<std::wstring>{L"UCL_INSTALL_SECTION=Update",
                                         L"Spaced Key  =  spaced value", L"Quoted=\"  kept  \"",
                                         L"plain line without equals",
                                         L"ucl_install_section=Second"}));
}

// Each name given more than once is told once, whatever its case: a repeated section, and a key
// repeated within a section's first showing (the keys of a later showing are never read).
TEST(IniDocumentRepeats, NameEachSectionAndKeyReadOnlyAtItsFirstShowing) {
    using Repeated = platform::desktop::IniDocument::Repeated;
    // Max is repeated twice but told once, in the spelling of its second showing, "max"; the
    // commented-out line does not count. A repeated section is told with an empty key, as "panel
    // a". The Hub Index given twice below [panel a] is not told, because that section has been
    // shown before.
    const platform::desktop::IniDocument document(
        L"[Options]\nMax=8\n; Max=9\nmax=16\nMAX=4\n[Panel A]\nHub Index=1\n[panel a]\nHub Index=2\n"
        L"Hub Index=3\n[PANEL A]\n[Other]\nKey=1\n");
    EXPECT_EQ(document.repeats(), (std::vector<Repeated>{{L"Options", L"max"}, {L"panel a", L""}}));
    // The same key in two different sections is no repeat.
    EXPECT_TRUE(platform::desktop::IniDocument(L"[A]\nk=1\n[B]\nk=2\n").repeats().empty());
}

TEST_F(Profile, LongSectionsAreReadWhole) {
    std::string ini = "[UPDATE]\r\n";
    // The hundred lines come to more than 3000 characters, and readProfileSection takes no buffer
    // size from the caller, so nothing may be cut. The lines have no equals sign either, and must
    // still be read and written back.
    for (int i = 0; i < 100; ++i) {
        ini += "drive" + std::to_string(i) + ".bin,Drive " + std::to_string(i) +
               ",2,0x0A,1024,0\r\n";
    }
    write(ini);
    auto lines = platform::desktop::readProfileSection(file(), L"UPDATE");
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines.back(), L"drive99.bin,Drive 99,2,0x0A,1024,0");
    // Written back as read, the file is unchanged.
    ASSERT_TRUE(platform::desktop::writeProfileSection(file(), L"UPDATE", lines));
    EXPECT_EQ(content(), ini);
}

TEST_F(Profile, IntegersReadDecimalAndHexadecimal) {
    // Reading stops at the first character that is no digit: 12abc gives 12, 42A9 gives 42, and
    // B42 gives 0. A number too large wraps at 32 bits, so 4294967297 becomes 1, and -1 comes back
    // as 4294967295. Only a missing key gives the default 99; an empty or unreadable value gives
    // 0.
    write("[N]\r\na=2\r\nb=0x1F\r\nc=abc\r\nd=-5\r\ne=12abc\r\nf=0X10\r\ng=\r\n"
          "h=+1\r\ni=-1\r\nj=4294967297\r\nk=42A9\r\nl=B42\r\n");
    struct Case {
        const wchar_t* key;
        UINT expected;
    } cases[] = {{L"a", 2},  {L"b", 31}, {L"c", 0}, {L"d", static_cast<UINT>(-5)},
                 {L"e", 12}, {L"f", 16}, {L"g", 0}, {L"missing", 99},
                 {L"h", 1},  {L"i", 4294967295u}, {L"j", 1}, {L"k", 42}, {L"l", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(GetPrivateProfileIntW(L"N", c.key, 99, file().c_str()), c.expected)
            << platform::kernel::toUtf8(c.key);
    }
}

// Merges with a rule that claims the lines starting with "x" or "y" for the writer. New lines take
// the places of the claimed ones in order, so y=8 lands where x=1 stood; surplus ones follow, and
// claimed lines left over are dropped. The rule reads the first character, so it needs lines that
// are not empty.
void mergeOwn(const std::wstring& file, const wchar_t* section, const std::vector<std::wstring>& lines) {
    platform::desktop::mergeProfileSection(file, section, lines, [](std::wstring_view line) {
        return line.front() == L'x' || line.front() == L'y';
    });
}

// One edit and the complete file expected after it. apply is a plain function pointer, so the
// lambdas given for it cannot capture anything.
struct Edit {
    const char* name;
    void (*apply)(const std::wstring& file);
    const char* expected;

    // Names the case in test listings.
    friend void PrintTo(const Edit& c, std::ostream* os) { *os << c.name; }
};

class ProfileEdits : public Profile, public testing::WithParamInterface<Edit> {};

TEST_P(ProfileEdits, ChangeOnlyTheirLines) {
    // Replaces the sample that SetUp has written. Section A has a comment between its two lines
    // and a blank line after them, so misplaced insertions and lost comments show up in the
    // comparison.
    write("; head\r\n[A]\r\nx=1\r\n; note\r\ny=2\r\n\r\n[B]\r\nz=3\r\n");
    GetParam().apply(file());
    EXPECT_EQ(content(), GetParam().expected);
}

// ReplaceValue looks up "a" and "X" but keeps the file's own spelling of both names. A null value
// removes the key, and a null key removes the whole section together with the blank line after it.
// New keys and lines go before the blank line that parts A from B, while a missing section is
// added at the end. The last argument turns each case's name into the test name, so names must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Profile, ProfileEdits,
    testing::Values(
        Edit{"ReplaceValue",
             [](const std::wstring& f) { WritePrivateProfileStringW(L"a", L"X", L"9", f.c_str()); },
             "; head\r\n[A]\r\nx=9\r\n; note\r\ny=2\r\n\r\n[B]\r\nz=3\r\n"},
        Edit{"AddKeyAfterTheSectionsLastLine",
             [](const std::wstring& f) { WritePrivateProfileStringW(L"A", L"w", L"4", f.c_str()); },
             "; head\r\n[A]\r\nx=1\r\n; note\r\ny=2\r\nw=4\r\n\r\n[B]\r\nz=3\r\n"},
        Edit{"AddSectionAtTheEnd",
             [](const std::wstring& f) { WritePrivateProfileStringW(L"C", L"v", L"5", f.c_str()); },
             "; head\r\n[A]\r\nx=1\r\n; note\r\ny=2\r\n\r\n[B]\r\nz=3\r\n[C]\r\nv=5\r\n"},
        Edit{"RemoveKey",
             [](const std::wstring& f) { WritePrivateProfileStringW(L"A", L"y", nullptr, f.c_str()); },
             "; head\r\n[A]\r\nx=1\r\n; note\r\n\r\n[B]\r\nz=3\r\n"},
        Edit{"RemoveSection",
             [](const std::wstring& f) { WritePrivateProfileStringW(L"A", nullptr, nullptr, f.c_str()); },
             "; head\r\n[B]\r\nz=3\r\n"},
        Edit{"ReplaceSection",
             [](const std::wstring& f) {
                 // The literal's own closing null follows the written one, and these two nulls end
                 // the list of lines.
                 WritePrivateProfileSectionW(L"A", L"p=1\0line two\0", f.c_str());
             },
             "; head\r\n[A]\r\np=1\r\nline two\r\n\r\n[B]\r\nz=3\r\n"},
        Edit{"ReplaceMissingSection",
             [](const std::wstring& f) { WritePrivateProfileSectionW(L"D", L"q\0", f.c_str()); },
             "; head\r\n[A]\r\nx=1\r\n; note\r\ny=2\r\n\r\n[B]\r\nz=3\r\n[D]\r\nq\r\n"},
        // Arrangements: a line moves with the comments directly above it.
        Edit{"ArrangeMovesALineWithTheCommentAboveIt",
             [](const std::wstring& f) { platform::desktop::arrangeProfileSection(f, L"A", {{1, {}}, {0, {}}}); },
             "; head\r\n[A]\r\n; note\r\ny=2\r\nx=1\r\n\r\n[B]\r\nz=3\r\n"},
        Edit{"ArrangeGivesALineANewText",
             [](const std::wstring& f) {
                 // Each entry pairs the number of a line with a new text; an empty text keeps the
                 // line as it is. Comments are not counted, so 0 is x=1 and 1 is y=2.
                 platform::desktop::arrangeProfileSection(f, L"A", {{0, {}}, {1, L"y=5"}});
             },
             "; head\r\n[A]\r\nx=1\r\n; note\r\ny=5\r\n\r\n[B]\r\nz=3\r\n"},
        Edit{"ArrangeAddsALineTheSectionDoesNotHave",
             [](const std::wstring& f) {
                 platform::desktop::arrangeProfileSection(f, L"A", {{1, {}}, {0, {}}, {2, L"w=7"}});
             },
             "; head\r\n[A]\r\n; note\r\ny=2\r\nx=1\r\nw=7\r\n\r\n[B]\r\nz=3\r\n"},
        Edit{"ArrangeKeepsLinesItIsNotGiven",
             [](const std::wstring& f) { platform::desktop::arrangeProfileSection(f, L"A", {{0, L"x=0"}}); },
             "; head\r\n[A]\r\nx=0\r\n; note\r\ny=2\r\n\r\n[B]\r\nz=3\r\n"},
        // Merges: the lines that start with "x" or "y" are the writer's own.
        Edit{"MergeInPlaceKeepingTheComment",
             [](const std::wstring& f) { mergeOwn(f, L"A", {L"y=8", L"x=9"}); },
             "; head\r\n[A]\r\ny=8\r\n; note\r\nx=9\r\n\r\n[B]\r\nz=3\r\n"},
        Edit{"MergeMoreAfterTheLastOwnLine",
             [](const std::wstring& f) { mergeOwn(f, L"B", {L"x=1", L"x=2"}); },
             "; head\r\n[A]\r\nx=1\r\n; note\r\ny=2\r\n\r\n[B]\r\nz=3\r\nx=1\r\nx=2\r\n"},
        Edit{"MergeFewerDropsTheOwnLinesLeftOver",
             [](const std::wstring& f) { mergeOwn(f, L"A", {}); },
             "; head\r\n[A]\r\n; note\r\n\r\n[B]\r\nz=3\r\n"},
        Edit{"MergeIntoAMissingSection",
             [](const std::wstring& f) { mergeOwn(f, L"C", {L"x=5"}); },
             "; head\r\n[A]\r\nx=1\r\n; note\r\ny=2\r\n\r\n[B]\r\nz=3\r\n[C]\r\nx=5\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Profile, ANewFileIsCreatedAndLineFeedFilesStayThatWay) {
    // SetUp has already written the sample, which must go before creation can be tested.
    fs::remove(m_file);
    ASSERT_TRUE(WritePrivateProfileStringW(L"PROFILE", L"VERSION", L"2", file().c_str()));
    EXPECT_EQ(content(), "[PROFILE]\r\nVERSION=2\r\n");

    // The last line has no line end. Adding a key must end it first, and the new line then follows
    // the file's habit of LF alone.
    write("[A]\nx=1");
    ASSERT_TRUE(WritePrivateProfileStringW(L"A", L"y", L"2", file().c_str()));
    EXPECT_EQ(content(), "[A]\nx=1\ny=2\n");
}

TEST_F(Profile, CarriageReturnsThatEndNoLineAreKept) {
    // Lines end in LF here, so the CR belongs to the text of its line.
    write("[A]\nx=1\r\n[B]\ny=2");
    ASSERT_TRUE(WritePrivateProfileStringW(L"B", L"y", L"3", file().c_str()));
    // Replacing the value of a last line without a line end does not add one.
    EXPECT_EQ(content(), "[A]\nx=1\r\n[B]\ny=3");
    // The CR stays in the file, but a lookup trims it from the end of the value like a blank.
    EXPECT_EQ(get(L"A", L"x"), L"1");
}

TEST_F(Profile, AReadOnlyFileIsNotWritten) {
    // All three write bits are taken away, so no class of user may write the file.
    fs::permissions(m_file, fs::perms::owner_write | fs::perms::group_write |
                                fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_FALSE(WritePrivateProfileStringW(L"PROFILE", L"VERSION", L"3", file().c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(content(), sampleIni);
}

// A comment parted from the line below it by a blank line is no part of that line: it stays, as
// do the blank lines, while the lines change places.
TEST_F(Profile, AnArrangementLeavesCommentsThatStandApart) {
    write("[OPERATIONS]\r\n; the list\r\n\r\n; first\r\n; really\r\nA=1\r\n\r\nB=2\r\n; last\r\nC=3\r\n");
    // Without comments and blank lines the lines count A=1 as 0, B=2 as 1 and C=3 as 2. C comes
    // first and brings "; last" with it, A follows with its two comments, and B takes its new text
    // in the last place. The blank line that stood after the first line still stands after the
    // first line.
    ASSERT_TRUE(platform::desktop::arrangeProfileSection(file(), L"OPERATIONS", {{2, {}}, {0, {}}, {1, L"B=0"}}));
    EXPECT_EQ(content(), "[OPERATIONS]\r\n; the list\r\n\r\n; last\r\nC=3\r\n\r\n; first\r\n; really\r\nA=1\r\n"
                         "B=0\r\n");
}

// A write that cannot be made says what it could not do to which file, in the system's words;
// a full disk is named as one. The file stays as it was (a missing one is not made empty), and
// nothing is left beside it.
TEST_F(Profile, AWriteThatFailsNamesWhatAndWhyAndLeavesTheFileAsItWas) {
    const std::wstring disk = fromUtf8(m_dir.path().string());
    // The folder is mounted under its own path, so setWriteRoom can limit the room there while the
    // paths used by the calls stay the same.
    platform::files::MountScope mount(disk, m_dir.path());
    // Writes go to this file beside the real one, so a closed folder or a full disk is reported
    // under its name. A read-only target is reported under the target's own name instead.
    const std::string temporary = m_file.string() + ".tmp";
    // In each case exists says whether the file is there before the write and, equally, after it.
    // spoil sets up the obstacle and captures by reference, so it acts on the fixture's file and
    // folder at the time it is called.
    const struct {
        const char* name;
        bool exists;
        std::function<void()> spoil;
        DWORD error;
        std::string says;
    } cases[] = {
        {"a read-only file", true,
         [&] { fs::permissions(m_file, fs::perms(0444), fs::perm_options::replace); }, ERROR_ACCESS_DENIED,
         "cannot write " + m_file.string() + ": Access is denied."},
        {"a folder that takes no file", true,
         [&] { fs::permissions(m_dir.path(), fs::perms(0555), fs::perm_options::replace); }, ERROR_ACCESS_DENIED,
         "cannot create " + temporary + ": Access is denied."},
        {"a full disk", true, [&] { platform::files::setWriteRoom(disk, 0); }, ERROR_DISK_FULL,
         "cannot write " + temporary + ": There is not enough space on the disk."},
        {"a full disk and no file yet", false, [&] { platform::files::setWriteRoom(disk, 0); }, ERROR_DISK_FULL,
         "cannot write " + temporary + ": There is not enough space on the disk."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is written, and removed where the case wants none, before the obstacle is set
        // up; afterwards the obstacle would stop the test's own steps as well.
        write(sampleIni);
        if (!c.exists) fs::remove(m_file);
        c.spoil();
        EXPECT_FALSE(WritePrivateProfileStringW(L"PROFILE", L"VERSION", L"3", file().c_str()));
        // The last error is read straight after the write, before other calls can change it.
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(platform::kernel::toUtf8(platform::desktop::lastProfileWriteError()), c.says);
        // Both kinds of obstacle are lifted whichever was set, so that the next round can write
        // its file and the folder can be removed at the end.
        platform::files::setWriteRoom(disk, std::nullopt);
        fs::permissions(m_dir.path(), fs::perms::owner_all, fs::perm_options::add);
        EXPECT_EQ(fs::exists(m_file), c.exists);
        EXPECT_EQ(content(), c.exists ? sampleIni : "");
        EXPECT_FALSE(fs::exists(temporary));
        // The next round overwrites this file and needs it writable. The condition is needed
        // because fs::permissions throws for a file that does not exist.
        if (c.exists) fs::permissions(m_file, fs::perms::owner_write, fs::perm_options::add);
    }
}

// The file is UTF-8, names in any script; a byte that is no UTF-8 (a file another editor wrote in
// Windows-1252) is kept as it was when the file is written again.
TEST_F(Profile, TextIsUtf8AndOtherBytesAreKept) {
    // 0xE0 would begin a three-byte character, but "_" follows it, so it is not UTF-8. It must
    // stay a single byte when the new key causes the file to be written again.
    write("[U]\r\nunit=\xC2\xB5J\r\nold=Mise_\xE0_jour\r\n");
    EXPECT_EQ(get(L"U", L"unit"), L"\u00B5J");
    ASSERT_TRUE(WritePrivateProfileStringW(L"U", L"name", L"\u041B\u0438\u043D\u0438\u044F3", file().c_str()));
    EXPECT_EQ(get(L"U", L"name"), L"\u041B\u0438\u043D\u0438\u044F3");
    // The literal is split before the 3 because a hexadecimal escape takes every hexadecimal digit
    // that follows and would swallow it.
    EXPECT_EQ(content(), "[U]\r\nunit=\xC2\xB5J\r\nold=Mise_\xE0_jour\r\nname=\xD0\x9B\xD0\xB8\xD0\xBD\xD0\xB8\xD1\x8F" "3\r\n");
}

// A file that begins with a byte-order mark (as some editors save it) has its first section like
// any other, and keeps its mark when it is written.
TEST_F(Profile, AByteOrderMarkIsNoPartOfTheFirstSection) {
    write("\xEF\xBB\xBF[Options]\r\nMaxUSBPorts=8\r\n");
    // If the mark counted as text, the first line would not begin with a bracket, the section
    // would not be found, and the result would be the default 4.
    EXPECT_EQ(GetPrivateProfileIntW(L"Options", L"MaxUSBPorts", 4, file().c_str()), 8u);
    ASSERT_TRUE(WritePrivateProfileStringW(L"Options", L"EnabledPorts", L"2", file().c_str()));
    // The new key joins the existing section instead of starting a second [Options] at the end,
    // and the three bytes of the mark still come first.
    EXPECT_EQ(content(), "\xEF\xBB\xBF[Options]\r\nMaxUSBPorts=8\r\nEnabledPorts=2\r\n");
}

}  // namespace
