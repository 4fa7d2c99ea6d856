/*
 * Runs CPlayerProfile and the COpInfo objects it builds against small profiles on disk, and
 * compares statuses, exact message texts and the bytes of player.ini. A typical test prepares or
 * spoils files under profiles(), then calls Load, then reads the profile's own status followed by
 * that of single operations. Expected paths come in two forms: getters return root() plus
 * backslashes, while messages use the form that shown() gives. Tables of similar cases run as
 * parameterized suites, with the test body holding the shared steps and each row holding one fault
 * and its text. Tests of writing load first, edit through the operations or the profile, write,
 * and then compare the file's content.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include "platform/desktop/MessageBox.h"
#include "platform/files/FileApi.h"
#include "platform/kernel/Utf8.h"
#include "tool/app/CPlayerProfile.h"
#include "tool/app/UCL.h"
#include "tool/app/tests/ProfileFixture.h"

namespace {

namespace fs = std::filesystem;
using platform::kernel::toUtf8;

using Profiles = ProfileFixture;

TEST_F(Profiles, TheProfilesFolderIsCreatedWhenMissing) {
    // Load is not called in this test, so the folder has to come back through nothing more than
    // constructing the profile and asking for its root.
    fs::remove_all(profiles());
    CPlayerProfile profile;
    EXPECT_EQ(profile.GetRoot(), root());
    EXPECT_TRUE(fs::is_directory(profiles()));
    EXPECT_EQ(profile.GetStatus(), CPlayerProfile::statusNotLoaded);
    EXPECT_FALSE(profile.IsValid());
}

// A program folder deeper than the 260 characters of the old platform holds its profiles.
TEST_F(Profiles, AProgramFolderWithALongPathHoldsItsProfiles) {
    // Each round adds a separator and 40 characters, so a short start ends between 320 and 360:
    // from 30 characters, seven rounds give 317 and the eighth gives 358. Building the path from
    // 40-character names keeps every added name short, so the total length alone is put to the
    // test.
    fs::path folder = m_dir.path();
    while (folder.string().size() < 320) folder /= std::string(40, 'p');
    fs::create_directories(folder);
    profiletest::copyFixtureProfiles(folder / "Profiles");
    // The scope must stand before the profile is constructed, because the root checked below is
    // expected to lie in this folder, and it must last until Load has read from it.
    platform::files::ProgramFolderScope program(folder);
    CPlayerProfile profile;
    // The separators are compared exactly: a forward slash before "Profiles" and a backslash at
    // the end, to which the profile's name is appended.
    EXPECT_EQ(profile.GetRoot(), platform::kernel::fromUtf8(folder.string()) + L"/Profiles\\");
    EXPECT_EQ(profile.Load(L"SimUpdate"), CPlayerProfile::statusOk) << toUtf8(profile.GetStatusText());
}

TEST_F(Profiles, AValidProfileListsItsOperations) {
    CPlayerProfile profile;
    ASSERT_EQ(profile.Load(L"SimUpdate"), CPlayerProfile::statusOk) << toUtf8(profile.GetStatusText());
    EXPECT_EQ(profile.GetStatusText(), L"Profile status: OK");
    EXPECT_EQ(profile.GetFolder(), root() + L"SimUpdate");
    EXPECT_EQ(profile.GetIniPath(), root() + L"SimUpdate\\player.ini");
    // ASSERT stops the test here if the count is wrong, since the code below indexes elements 0
    // and 1 and would read past a shorter list.
    ASSERT_EQ(profile.GetOperations().size(), 2u);

    const COpInfo& update = *profile.GetOperations()[0];
    EXPECT_EQ(update.GetType(), ostrel::opUtpUpdate);
    EXPECT_EQ(update.GetStatus(), 0);
    EXPECT_EQ(update.GetStatusText(), L"Operation status: OK");
    EXPECT_TRUE(update.IsEnabled());
    EXPECT_EQ(update.GetTimeout(), 30);
    EXPECT_EQ(update.GetFolderPath(), root() + L"SimUpdate\\OsUpdate");
    EXPECT_EQ(update.GetUclSection(), L"Update");
    EXPECT_EQ(update.GetFiles().GetCount(), 3);  // firmware.bin, ucl.xml, updater.sb

    const COpInfo& rom = *profile.GetOperations()[1];
    EXPECT_EQ(rom.GetType(), ostrel::opKtUpdate);
    EXPECT_EQ(rom.GetStatus(), 0);
    // Passing the checks and being enabled are separate facts: this operation has status 0 and is
    // still switched off, which is why the enabled count below is 1 although both operations are
    // valid.
    EXPECT_FALSE(rom.IsEnabled());
    EXPECT_EQ(rom.GetTimeout(), 60);
    EXPECT_EQ(profile.GetEnabledCount(), 1);

    // The list the operation names is in its command list.
    UCL ucl;
    XmlParseInfo info;
    ASSERT_TRUE(ucl.LoadFile(update.GetUclPath(), info));
    // The section name taken from player.ini has to match a list inside ucl.xml. The result can be
    // empty, so it is asserted before it is dereferenced.
    auto list = ucl.GetList(update.GetUclSection());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetCommandCount(), 7u);
}

TEST_F(Profiles, TheSettingsNameTheProfileWhenNoNameIsGiven) {
    CPlayerProfile none;
    // An empty name makes Load fall back to the application settings. They name no profile yet, so
    // the text asks the user to create or select one.
    EXPECT_EQ(none.Load(L""), CPlayerProfile::statusError);
    EXPECT_EQ(none.GetStatusText(), L"Profile error: Please create or select a player profile.");

    // The setting has to be written before the second Load. That call then picks up "SimUpdate"
    // from it, and GetName() reports the name found there rather than the empty one passed in.
    platform::desktop::appSettings().writeString(L"Player Profile", L"Player Description",
                                                 L"SimUpdate");
    CPlayerProfile profile;
    EXPECT_EQ(profile.Load(L""), CPlayerProfile::statusOk);
    EXPECT_EQ(profile.GetName(), L"SimUpdate");
}

struct LoadFailure {
    // Also used as the test's name suffix by the generator at the end of the suite, so it must be
    // unique there and hold letters and digits without blanks or punctuation.
    const char* name;
    const wchar_t* profile;
    // A plain function pointer, so the lambdas in the table can't capture anything. The root is
    // passed in at run time because the table is built before a fixture, and with it the folder,
    // exists.
    std::wstring (*expected)(const std::wstring& root);

    // Names the case in test listings.
    friend void PrintTo(const LoadFailure& c, std::ostream* os) { *os << c.name; }
};

// WithParamInterface adds just the parameter. TestWithParam would bring a second testing::Test
// base beside the one ProfileFixture already has.
class ProfileLoadFailures : public ProfileFixture, public testing::WithParamInterface<LoadFailure> {};

TEST_P(ProfileLoadFailures, ExplainThemselves) {
    // An empty folder for the "MissingIni" row: without it that load would fail on the missing
    // directory and not reach the question of player.ini. The other rows don't use it.
    fs::create_directory(profiles() / "NoIni");
    CPlayerProfile profile;
    EXPECT_EQ(profile.Load(GetParam().profile), CPlayerProfile::statusError);
    // The texts show the folders as the machine names them.
    EXPECT_EQ(profile.GetStatusText(), GetParam().expected(shown("")));
    EXPECT_FALSE(profile.IsValid());
}

// The last three rows are refused for the form of the name and not because nothing is there:
// SimUpdate\OsUpdate is a real folder of the sample profile, yet it gives the same text as "..".
// Note that the version row's text has no "Profile error: " prefix.
INSTANTIATE_TEST_SUITE_P(
    Profiles, ProfileLoadFailures,
    testing::Values(
        LoadFailure{"InvalidVersion", L"OldVersion",
                    [](const std::wstring&) { return std::wstring(L"Invalid Player Profile"); }},
        LoadFailure{"MissingFolder", L"Nowhere",
                    [](const std::wstring& root) {
                        return L"Profile error: Directory " + root + L"Nowhere does not exist.";
                    }},
        LoadFailure{"MissingIni", L"NoIni",
                    [](const std::wstring& root) {
                        return L"Profile error: The " + root + L"NoIni/player.ini file is not present.";
                    }},
        LoadFailure{"ParentName", L"..",
                    [](const std::wstring&) {
                        return std::wstring(L"Profile error: Invalid Profile Description.");
                    }},
        LoadFailure{"AbsoluteName", L"/etc",
                    [](const std::wstring&) {
                        return std::wstring(L"Profile error: Invalid Profile Description.");
                    }},
        LoadFailure{"NestedName", L"SimUpdate\\OsUpdate",
                    [](const std::wstring&) {
                        return std::wstring(L"Profile error: Invalid Profile Description.");
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Profiles, AMissingCommandListIsRefusedAtLoad) {
    CPlayerProfile profile;
    // The profile's status follows from its operations: if none passes its checks it is an error,
    // while one that passes beside one that fails makes it a warning, as the NoListName tests
    // show.
    EXPECT_EQ(profile.Load(L"NoUcl"), CPlayerProfile::statusError);
    EXPECT_EQ(profile.GetStatusText(), L"Profile error: No valid operation.");
    const COpInfo& update = *profile.GetOperations()[0];
    EXPECT_EQ(update.GetStatus(), 1);
    EXPECT_FALSE(update.IsEnabled());
    EXPECT_EQ(update.GetTimeout(), 0);
    // The path is kept although the file was not found. It has the profile's own form with
    // backslashes, whereas the message below names the folder in shown() form.
    EXPECT_EQ(update.GetUclPath(), root() + L"NoUcl\\OsUpdate\\ucl.xml");
    EXPECT_EQ(update.GetStatusText(), L"Operation error: Can not find ucl.xml in " + shown("NoUcl/OsUpdate") + L".");
}

// A command list that could not run as written is refused when the profile is loaded, naming its
// file: a chip must never be erased by a list that ends before the write, meet a command the
// operation would pass over, or wait for a device that a name naming nothing hides.
struct DamagedList {
    const char* name;
    const char* operationFolder;  // of the sample profile's two operations
    // Spoils the list, the profile's player.ini or the operation folder's files.
    std::function<void(std::string& ucl, std::string& ini, const fs::path& folder)> spoil;
    // The operation's message after "Operation error: ", with {ucl} for the list's path and
    // {folder} for the operation folder's.
    const wchar_t* says;

    friend void PrintTo(const DamagedList& c, std::ostream* os) { *os << c.name; }
};

// Keeps the text up to and including the first occurrence of part: "abcdef" cut after "cd" leaves
// "abcd". The part must occur in the text, because the result of find() goes into the length
// unchecked.
void cutAfter(std::string& text, const std::string& part) { text.resize(text.find(part) + part.size()); }

// Changes the first occurrence and leaves later ones alone. If from does not occur,
// std::string::replace throws std::out_of_range, so a row that no longer fits the sample files
// fails instead of testing an undamaged list.
void replace(std::string& text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
}

// Replaces every occurrence. The search resumes behind the inserted value, so a value that itself
// contained the placeholder would not be expanded again and the loop still ends.
void fill(const std::wstring& placeholder, const std::wstring& value, std::wstring& text) {
    for (auto at = text.find(placeholder); at != std::wstring::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

class DamagedLists : public ProfileFixture, public testing::WithParamInterface<DamagedList> {};

TEST_P(DamagedLists, AreRefusedAtLoadNamingTheirFile) {
    const DamagedList& c = GetParam();
    const std::string folder = std::string("SimUpdate/") + c.operationFolder;
    // Both files are read before spoil runs and written back after it, changed or not. A row must
    // therefore damage ucl.xml and player.ini through the strings, since a change made to them on
    // disk would be overwritten. The folder argument is for the other files, such as firmware.bin.
    std::string ucl = fileText(folder + "/ucl.xml");
    std::string ini = fileText("SimUpdate/player.ini");
    c.spoil(ucl, ini, profiles() / folder);
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // Load reads it. Binary mode keeps line ends as they are in the string.
    std::ofstream(profiles() / folder / "ucl.xml", std::ios::binary) << ucl;
    std::ofstream(profiles() / "SimUpdate" / "player.ini", std::ios::binary) << ini;

    CPlayerProfile profile;
    // A warning and not an error, because the sample profile's other operation is undamaged and
    // still valid.
    EXPECT_EQ(profile.Load(L"SimUpdate"), CPlayerProfile::statusWarning);
    // OsUpdate is operation 0 and RomLoad operation 1. The same flag picks the damaged operation
    // here and the untouched one at the end of the test.
    const bool first = std::string(c.operationFolder) == "OsUpdate";
    const COpInfo& damaged = *profile.GetOperations()[first ? 0 : 1];
    EXPECT_EQ(damaged.GetStatus(), 1);
    EXPECT_FALSE(damaged.IsEnabled());
    std::wstring says = L"Operation error: " + std::wstring(c.says);
    fill(L"{ucl}", shown(folder + "/ucl.xml"), says);
    fill(L"{folder}", shown(folder), says);
    EXPECT_EQ(damaged.GetStatusText(), says);
    // One operation's fault must not spread to its neighbour, so the other one has to keep status
    // 0. Its text is printed on failure to show what it was refused for.
    EXPECT_EQ(profile.GetOperations()[first ? 1 : 0]->GetStatus(), 0)
        << toUtf8(profile.GetOperations()[first ? 1 : 0]->GetStatusText());
}

// The rows that cut the list show that the message names the innermost element still open. A cut
// behind the erase command leaves the list open and asks for </LIST>, a cut within a command's
// text or attribute asks for </CMD>, and a cut behind </LIST> asks for </UCL>.
INSTANTIATE_TEST_SUITE_P(
    Profiles, DamagedLists,
    testing::Values(
        DamagedList{"CutAfterTheErase", "OsUpdate",
                    [](std::string& ucl, std::string&, const fs::path&) { cutAfter(ucl, "body=\"erase\"/>\n"); },
                    L"{ucl} does not parse: it must be closed with </LIST>"},
        DamagedList{"CutInACommandsText", "OsUpdate",
                    [](std::string& ucl, std::string&, const fs::path&) { cutAfter(ucl, ">Writing fi"); },
                    L"{ucl} does not parse: it must be closed with </CMD>"},
        DamagedList{"CutInAnAttribute", "OsUpdate",
                    [](std::string& ucl, std::string&, const fs::path&) { cutAfter(ucl, "body=\"write @FILE"); },
                    L"{ucl} does not parse: it must be closed with </CMD>"},
        DamagedList{"CutAfterTheList", "OsUpdate",
                    [](std::string& ucl, std::string&, const fs::path&) { cutAfter(ucl, "</LIST>\n"); },
                    L"{ucl} does not parse: it must be closed with </UCL>"},
        // The boot command's ">" overwritten: its tag would run on through the next command's.
        DamagedList{"ATagRunningIntoTheNext", "OsUpdate",
                    [](std::string& ucl, std::string&, const fs::path&) {
                        // The hex escapes end because "G" and "q" are not hex digits. A digit or a
                        // letter from a to f in those places would be read as part of the escape
                        // and change the bytes.
                        replace(ucl, "out=\"10\">Loading", "<\x01G&xx\x03q7!Vz#p");
                    },
                    L"{ucl} does not parse: line 12: \"<\" where XML allows none, in <CMD>"},
        DamagedList{"AnUnknownCommand", "OsUpdate",
                    [](std::string& ucl, std::string&, const fs::path&) {
                        // The replacement drops the body attribute altogether, and the message
                        // quotes the missing attribute as body="".
                        replace(ucl, "type=\"push\" body=\"erase\"", "type=\"erase\"");
                    },
                    L"Unknown command in {ucl}: type=\"erase\" body=\"\" file=\"\" timeout=\"30\" "
                    L"onError=\"\" text=\"\"."},
        DamagedList{"ACommandOfTheOtherKind", "RomLoad",
                    [](std::string& ucl, std::string&, const fs::path&) {
                        replace(ucl, "type=\"program\"", "type=\"burn\"");
                    },
                    L"Unknown command in {ucl}: type=\"burn\" body=\"\" file=\"image.nb0\" timeout=\"30\" "
                    L"onError=\"\" text=\"\"."},
        DamagedList{"ANameOfNoList", "OsUpdate",
                    [](std::string&, std::string& ini, const fs::path&) {
                        // This row damages player.ini and leaves the list intact. The message
                        // still names ucl.xml, since that is where a list called "Updates" was
                        // looked for.
                        replace(ini, "UCL_INSTALL_SECTION=Update", "UCL_INSTALL_SECTION=Updates");
                    },
                    L"Can not find \"Updates\" <LIST/> in {ucl}."},
        // The names the list's own parts give each other.
        DamagedList{"AStateNamingNoDevice", "OsUpdate",
                    [](std::string& ucl, std::string&, const fs::path&) {
                        replace(ucl, "name=\"Updater\" dev=\"UPD\"", "name=\"Updater\" dev=\"NOPE\"");
                    },
                    L"Can not find \"NOPE\" <DEV/> for the \"Updater\" <STATE/> in {ucl}."},
        // Two devices of one name: a state naming it would get whichever comes first.
        DamagedList{"TwoDevicesOfOneName", "OsUpdate",
                    [](std::string& ucl, std::string&, const fs::path&) {
                        // Device names are compared without regard to case: the added "upd" counts
                        // as a second "UPD". State names are stricter, as the row with "updater"
                        // shows.
                        replace(ucl, "<DEV name=\"DONE\"", "<DEV name=\"upd\" vid=\"1234\" pid=\"0300\"/><DEV name=\"DONE\"");
                    },
                    L"More than one \"upd\" <DEV/> in {ucl}."},
        DamagedList{"AStateWithoutDevice", "RomLoad",
                    [](std::string& ucl, std::string&, const fs::path&) {
                        // A missing dev attribute is treated like an empty device name, so the
                        // message quotes "" where the row with "NOPE" quotes that name.
                        replace(ucl, "<STATE name=\"BootStrap\" dev=\"ROM\"/>", "<STATE name=\"BootStrap\"/>");
                    },
                    L"Can not find \"\" <DEV/> for the \"BootStrap\" <STATE/> in {ucl}."},
        DamagedList{"AStateOfNoName", "OsUpdate",
                    [](std::string& ucl, std::string&, const fs::path&) {
                        // Differs from the accepted "Updater" in the case of one letter and is
                        // refused, so state names have to match exactly.
                        replace(ucl, "name=\"Updater\" dev=\"UPD\"", "name=\"updater\" dev=\"UPD\"");
                    },
                    L"Unknown <STATE/> name \"updater\" in {ucl}."},
        DamagedList{"AWaitForAStateOfNoName", "OsUpdate",
                    [](std::string& ucl, std::string&, const fs::path&) {
                        // "Updatr" is no state name at all, which gives "Unknown state". The next
                        // row waits for a proper name whose <STATE/> is gone, which gives "Can not
                        // find" instead.
                        replace(ucl, "type=\"find\" body=\"Updater\"", "type=\"find\" body=\"Updatr\"");
                    },
                    L"Unknown state in {ucl}: type=\"find\" body=\"Updatr\" file=\"\" timeout=\"10\" "
                    L"onError=\"\" text=\"\"."},
        DamagedList{"AWaitForAStateTheListDoesNotDescribe", "OsUpdate",
                    [](std::string& ucl, std::string&, const fs::path&) {
                        replace(ucl, "<STATE name=\"Updater\" dev=\"UPD\"/>", "");
                    },
                    L"Can not find \"Updater\" <STATE/> in {ucl}: type=\"find\" body=\"Updater\" file=\"\" "
                    L"timeout=\"10\" onError=\"\" text=\"\"."},
        DamagedList{"ABootFromAStateTheListDoesNotDescribe", "OsUpdate",
                    [](std::string& ucl, std::string&, const fs::path&) {
                        // "Recovery" passes as a state name, or the text would be "Unknown state"
                        // as for "Updatr". What fails is the second step, finding a <STATE/> for
                        // it in this list.
                        replace(ucl, "type=\"boot\" body=\"BootStrap\"", "type=\"boot\" body=\"Recovery\"");
                    },
                    L"Can not find \"Recovery\" <STATE/> in {ucl}: type=\"boot\" body=\"Recovery\" "
                    L"file=\"updater.sb\" timeout=\"10\" onError=\"\" text=\"Loading updater\"."},
        DamagedList{"AKernelWaitWithoutTheRomsState", "RomLoad",
                    [](std::string& ucl, std::string&, const fs::path&) {
                        // Both changes are needed. Waiting for "RamKernel" depends on the
                        // "BootStrap" state, so the message names BootStrap while the quoted
                        // command says RamKernel. If the find command still said BootStrap, the
                        // refusal would prove nothing about that dependency.
                        replace(ucl, "<STATE name=\"BootStrap\" dev=\"ROM\"/>", "");
                        replace(ucl, "type=\"find\" body=\"BootStrap\"", "type=\"find\" body=\"RamKernel\"");
                    },
                    L"Can not find \"BootStrap\" <STATE/> in {ucl}: type=\"find\" body=\"RamKernel\" file=\"\" "
                    L"timeout=\"5\" onError=\"\" text=\"\"."},
        DamagedList{"ALoadOfASectionOfNoName", "RomLoad",
                    [](std::string& ucl, std::string&, const fs::path&) {
                        // The section name is checked when the profile is loaded, although it
                        // matters to the command only when it runs. One wrong letter is enough for
                        // the refusal.
                        replace(ucl, "setSection=\"APP\"", "setSection=\"APX\"");
                    },
                    L"Unknown section in {ucl}: type=\"load\" body=\"\" file=\"kernel.bin\" timeout=\"30\" "
                    L"onError=\"\" text=\"\"."},
        // The files the commands name.
        DamagedList{"AMissingFirmware", "OsUpdate",
                    [](std::string&, std::string&, const fs::path& folder) { fs::remove(folder / "firmware.bin"); },
                    L"Can not use the file \"firmware.bin\" in {folder}: The system cannot find the file specified."},
        DamagedList{"AnEmptyFirmware", "OsUpdate",
                    [](std::string&, std::string&, const fs::path& folder) {
                        // Opening with trunc and closing at once leaves a file of zero bytes. It
                        // exists, so the complaint is that it is empty and not that it can't be
                        // found.
                        std::ofstream(folder / "firmware.bin", std::ios::trunc);
                    },
                    L"Can not use the file \"firmware.bin\" in {folder}: The file is empty."},
        DamagedList{"AMissingRamKernel", "RomLoad",
                    [](std::string&, std::string&, const fs::path& folder) { fs::remove(folder / "kernel.bin"); },
                    L"Can not use the file \"kernel.bin\" in {folder}: The system cannot find the file specified."},
        DamagedList{"AFileOutsideTheFolder", "RomLoad",
                    [](std::string& ucl, std::string&, const fs::path&) {
                        // From SimUpdate/RomLoad this path climbs two levels and comes back to the
                        // very same image.nb0. The file is there, so the refusal must come from
                        // the path leading out of the folder.
                        replace(ucl, "file=\"image.nb0\"", "file=\"../../SimUpdate/RomLoad/image.nb0\"");
                    },
                    L"Can not use the file \"../../SimUpdate/RomLoad/image.nb0\" in {folder}: The specified "
                    L"path is invalid."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Profiles, AnOperationWithoutListNameIsDisabled) {
    CPlayerProfile profile;
    // The load ends in a warning because the second operation passes, as the last check confirms.
    // The first one lacks its UCL_INSTALL_SECTION value, so its message points to player.ini and
    // not to a command list.
    ASSERT_EQ(profile.Load(L"NoListName"), CPlayerProfile::statusWarning);
    EXPECT_EQ(profile.GetStatusText(), L"Profile warning: Invalid operation(s) will not be executed.");
    const COpInfo& first = *profile.GetOperations()[0];
    EXPECT_EQ(first.GetStatus(), 1);
    EXPECT_FALSE(first.IsEnabled());
    EXPECT_EQ(first.GetStatusText(),
              L"Operation error: UCL_INSTALL_SECTION= value was not found in player.ini file.");
    EXPECT_EQ(profile.GetOperations()[1]->GetStatus(), 0);
}

// One row for each line under [OPERATIONS], in the order of the file, since rows and operations
// are compared by position.
struct OperationCase {
    int type;
    int status;
    bool enabled;
    int timeout;
    std::wstring text;
};

TEST_F(Profiles, EveryOperationIsCheckedOnItsOwn) {
    CPlayerProfile profile;
    ASSERT_EQ(profile.Load(L"Mixed"), CPlayerProfile::statusWarning);
    const std::wstring folder = shown("Mixed/");
    // An operation the tool does not know is named by its line, which the page shows alone.
    const std::wstring where = L"\" under [OPERATIONS] in " + shown("Mixed/player.ini") + L".";
    // Lines that fail still take a place in the list and keep what could be read from them.
    // "ERASE=OsUpdate,1,1" has timeout 1 but ends up disabled in spite of its last field. A line
    // without "=" has timeout 0. An empty folder name leaves two blanks in "Directory  does not
    // exist.", one from each side of the name.
    const OperationCase expected[] = {
        {ostrel::opUtpUpdate, 0, true, 15, L"Operation status: OK"},
        {ostrel::opNone, 1, false, 1, L"Operation error: Operation is not supported: \"ERASE=OsUpdate,1,1" + where},
        {ostrel::opKtUpdate, 1, false, 30, L"Operation error: Directory  does not exist."},
        {ostrel::opKtUpdate, 1, false, 30,
         L"Operation error: Directory " + folder + L"Missing does not exist."},
        {ostrel::opNone, 1, false, 0, L"Operation error: Operation is not supported: \"no equals sign here" + where},
        {ostrel::opOtp, 0, true, 5, L"Operation status: OK"},
        {ostrel::opLoad, 0, true, 5, L"Operation status: OK"},
    };
    // The loop indexes the operations by the rows of the table, so a different count has to end
    // the test here.
    ASSERT_EQ(profile.GetOperations().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const COpInfo& op = *profile.GetOperations()[i];
        SCOPED_TRACE(toUtf8(op.GetLine()));
        EXPECT_EQ(op.GetType(), expected[i].type);
        EXPECT_EQ(op.GetStatus(), expected[i].status);
        EXPECT_EQ(op.IsEnabled(), expected[i].enabled);
        EXPECT_EQ(op.GetTimeout(), expected[i].timeout);
        EXPECT_EQ(op.GetStatusText(), expected[i].text);
        // The index counts refused lines too, so it matches the position in the list and not the
        // position among the valid operations.
        EXPECT_EQ(op.GetIndex(), static_cast<int>(i));
    }
    // Element 5 is the opOtp row of the table. Its value is compared as text, with the prefix and
    // the letter case intact, and not as a number.
    EXPECT_EQ(profile.GetOperations()[5]->GetValue(), L"0x55AA");
}

// Blanks around the "=" and the commas of an operations line are trimmed, as around any key's "=".
TEST_F(Profiles, BlanksAroundTheSignsOfAnOperationLineAreTrimmed) {
    // The third row has no last field and expects the operation to be enabled, so a missing flag
    // means on. The fourth has nothing but blanks for a folder, which must be trimmed to an empty
    // name.
    const struct {
        const wchar_t* line;
        int type;
        const wchar_t* folder;
        int timeout;
        bool enabled;
    } cases[] = {
        {L"KT_UPDATE = RomLoad , 60 , 1", ostrel::opKtUpdate, L"RomLoad", 60, true},
        {L"KT_UPDATE\t=\tRomLoad\t,\t60\t,\t0", ostrel::opKtUpdate, L"RomLoad", 60, false},
        {L"UTP_UPDATE = OsUpdate , 30", ostrel::opUtpUpdate, L"OsUpdate", 30, true},
        {L"UTP_UPDATE =  , 30 , 1", ostrel::opUtpUpdate, L"", 30, true},
    };
    CPlayerProfile profile;
    // The operations built below belong to this profile. It has to be loaded first, since Init()
    // checks them against the OsUpdate and RomLoad folders and the sections of SimUpdate.
    ASSERT_EQ(profile.Load(L"SimUpdate"), CPlayerProfile::statusOk);
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.line));
        // The constructor alone parses the keyword, folder, timeout and flag, so these are checked
        // before Init(). The type and status are checked after it. The order matters for the flag,
        // because an operation that fails its checks is disabled: the row without a folder is
        // enabled here and fails afterwards.
        COpInfo operation(&profile, c.line, 0);
        // The expected keyword is the line up to its first blank or tab: "KT_UPDATE\t=\tRomLoad"
        // gives "KT_UPDATE". Each row therefore needs a blank or tab before its "=".
        EXPECT_EQ(operation.GetKeyword(), std::wstring(c.line).substr(0, std::wstring(c.line).find_first_of(L" \t")));
        EXPECT_EQ(operation.GetFolder(), c.folder);
        EXPECT_EQ(operation.GetTimeout(), c.timeout);
        EXPECT_EQ(operation.IsEnabled(), c.enabled);
        operation.Init();
        EXPECT_EQ(operation.GetType(), c.type);
        EXPECT_EQ(operation.GetStatus(), *c.folder ? 0 : 1) << toUtf8(operation.GetStatusText());
    }
}

TEST_F(Profiles, OperationFoldersMustStayInsideTheProfile) {
    CPlayerProfile profile;
    ASSERT_EQ(profile.Load(L"Unsafe"), CPlayerProfile::statusWarning);
    const auto& ops = profile.GetOperations();
    ASSERT_EQ(ops.size(), 4u);
    EXPECT_EQ(ops[0]->GetStatus(), 0);
    for (std::size_t i = 1; i < ops.size(); ++i) {
        SCOPED_TRACE(toUtf8(ops[i]->GetLine()));
        EXPECT_EQ(ops[i]->GetStatus(), 1);
        EXPECT_FALSE(ops[i]->IsEnabled());
        // A refused folder leaves the resolved path empty, so there is nothing a later step could
        // open, while GetFolder() still holds the name as written for use in the message.
        EXPECT_EQ(ops[i]->GetFolderPath(), L"");
        // Calling rfind with position 0 tests for a prefix: it returns 0 if the text starts with
        // the phrase and npos otherwise, without searching the rest.
        EXPECT_EQ(ops[i]->GetStatusText().rfind(L"Operation error: Directory ", 0), 0u);
        // The name as the profile gives it, not the place it would reach.
        EXPECT_NE(ops[i]->GetStatusText().find(shown("Unsafe/") + ops[i]->GetFolder() + L" does not exist."),
                  std::wstring::npos)
            << toUtf8(ops[i]->GetStatusText());
    }
}

TEST_F(Profiles, AllInvalidIsAnError) {
    // One line has an unsupported keyword and the other an empty folder. With both refused, the
    // result is an error where a single valid line would have made it a warning.
    std::ofstream(profiles() / "Mixed" / "player.ini", std::ios::binary)
        << "[PROFILE]\nVERSION=2\n[OPERATIONS]\nERASE=OsUpdate,1,1\nKT_UPDATE=,30,0\n";
    CPlayerProfile profile;
    EXPECT_EQ(profile.Load(L"Mixed"), CPlayerProfile::statusError);
    EXPECT_EQ(profile.GetStatusText(), L"Profile error: No valid operation.");
}

TEST_F(Profiles, LongOperationListsAreReadWhole) {
    std::string ini = "[PROFILE]\r\nVERSION=2\r\n[OPERATIONS]\r\n";
    // Ten lines of 25 characters and fifty of 26 make 1550, well above 1024. The timeout equals
    // the line's number, so finding 59 in the last operation shows that the order held and that
    // the end was not cut. The repeated key must give an operation each time.
    for (int i = 0; i < 60; ++i) {
        ini += "UTP_UPDATE=OsUpdate," + std::to_string(i) + ",1\r\n";  // over 1024 characters
    }
    ini += "[OsUpdate]\r\nUCL_INSTALL_SECTION=Update\r\n";
    std::ofstream(profiles() / "SimUpdate" / "player.ini", std::ios::binary) << ini;
    CPlayerProfile profile;
    ASSERT_EQ(profile.Load(L"SimUpdate"), CPlayerProfile::statusOk);
    ASSERT_EQ(profile.GetOperations().size(), 60u);
    EXPECT_EQ(profile.GetOperations()[59]->GetTimeout(), 59);
}

TEST_F(Profiles, UpdateDrivesAreReadAndWrittenBack) {
    CPlayerProfile profile;
    ASSERT_EQ(profile.Load(L"Drives"), CPlayerProfile::statusOk) << toUtf8(profile.GetStatusText());
    // Taken as a non-const reference because WriteSection is called on it further down.
    COpInfo& update = *profile.GetOperations()[0];
    EXPECT_EQ(update.GetType(), ostrel::opUpdate);
    // 2u | 8u is 0x0A, the tag of the second drive, so the tags are merged into the flags. The
    // first drive's tag 0x00 adds no bits.
    EXPECT_EQ(update.GetFlags(), COpInfo::flagStaticIdFw | COpInfo::flagFat32 | 2u | 8u);
    ASSERT_EQ(update.GetDrives().size(), 2u);
    EXPECT_EQ(update.GetDrives()[0].description, L"System drive");
    EXPECT_EQ(update.GetDrives()[0].tag, 0x00);
    EXPECT_EQ(update.GetDrives()[1].tag, 0x0A);
    EXPECT_EQ(update.GetDrives()[1].sizeKb, 1024);
    EXPECT_EQ(update.GetVersion(), L"003.002.001");
    // The boot firmware is held as an index into the operation's file list, so its name has to be
    // looked up there.
    EXPECT_EQ(update.GetFiles().GetName(update.GetBootFwIndex()), L"updater.sb");
    EXPECT_EQ(profile.GetFirmwareVersion(), L"003.002.001");

    // The bits of tags 0x00 and 0x0A are those of two options, which are then written too.
    update.WriteSection(L"System");
    // The whole file is compared, so the sections and the COPY line that were not written must be
    // unchanged as well. In the drive lines the second field is the description, the fourth the
    // tag and the fifth the size in KB.
    EXPECT_EQ(fileText("Drives/player.ini"),
              "[PROFILE]\nVERSION=2\nPLAYER=Drives\n[OPERATIONS]\nUPDATE=System,120,1\n"
              "COPY=System,10,0\n[System]\nSTATIC_ID_FW=TRUE\nUSE_MULTIPLE_STATIC_ID_FW=TRUE\n"
              "FILE_SYSTEM=FAT32\nWINDOWS_CE=TRUE\n"
              "UPDATE_BOOT_FW=updater.sb\nfirmware.sb,System drive,2,0x00,20480,0\n"
              "data.bin,Data drive,1,0x0A,1024,3\n");
    // A fresh object reads the file again, which shows that the written form can be parsed and
    // that the size doesn't merely survive in memory.
    CPlayerProfile again;
    ASSERT_EQ(again.Load(L"Drives"), CPlayerProfile::statusOk);
    EXPECT_EQ(again.GetOperations()[0]->GetDrives()[1].sizeKb, 1024);
}

TEST_F(Profiles, DriveChecksReportTheLastFailure) {
    // The second line lacks a description and the third has drive type 7. Each failure replaces
    // the one before, so the status text is that of the last line. All three drives stay in the
    // list even so.
    std::ofstream(profiles() / "Drives" / "player.ini", std::ios::binary)
        << "[PROFILE]\nVERSION=2\n[OPERATIONS]\nUPDATE=System,1,1\n[System]\n"
           "missing.bin,,1,0x01,8,0\nfirmware.sb,,2,0x00,1024,0\nother.bin,x,7,0x01,8,0\n";
    CPlayerProfile profile;
    EXPECT_EQ(profile.Load(L"Drives"), CPlayerProfile::statusError);
    const COpInfo& update = *profile.GetOperations()[0];
    EXPECT_EQ(update.GetStatus(), 1);
    EXPECT_EQ(update.GetStatusText(), L"Operation error: Invalid drive type.");
    EXPECT_EQ(update.GetDrives().size(), 3u);

    std::ofstream(profiles() / "Drives" / "player.ini", std::ios::binary)
        << "[PROFILE]\nVERSION=2\n[OPERATIONS]\nUPDATE=System,1,1\n[System]\n"
           "firmware.sb,,2,0x00,1024,0\n";
    // The same object is loaded again. Element 0 must now carry the new text, so a load has to
    // replace the operations of the earlier one and not add to them.
    ASSERT_EQ(profile.Load(L"Drives"), CPlayerProfile::statusError);
    EXPECT_EQ(profile.GetOperations()[0]->GetStatusText(),
              L"Operation error: No description for firmware.sb.");
}

// What the user changed is written, in place, and nothing else: an enabled flag, the order of the
// lines, a command list; an edit undone is no edit.
TEST_F(Profiles, WritingEditsChangesOnlyTheirLines) {
    CPlayerProfile profile;
    ASSERT_EQ(profile.Load(L"SimUpdate"), CPlayerProfile::statusOk);
    EXPECT_FALSE(profile.HasEdits());
    COpInfo& rom = *profile.GetOperations()[1];
    // Switching the flag on and off again brings it back to what the file says. Edits are judged
    // by the difference from the file and not by the number of calls.
    rom.EditEnabled(true);
    rom.EditEnabled(false);
    EXPECT_FALSE(profile.HasEdits());
    rom.EditEnabled(true);
    rom.SetUclSection(L"Other");
    // The swap changes the places in the list, and the two SetIndex calls then give each operation
    // its new position. Element 0 is now the ROM load, so its line comes first in the written
    // file.
    profile.SwapOperations(0, 1);
    profile.GetOperations()[0]->SetIndex(0);
    profile.GetOperations()[1]->SetIndex(1);
    ASSERT_TRUE(profile.HasEdits());
    ASSERT_TRUE(profile.WriteEdits());
    EXPECT_FALSE(profile.HasEdits());
    // The flag of KT_UPDATE, the order of the two lines and the section's list name differ from
    // the file as loaded. The leading comment and the blank lines have to survive, so the file
    // can't simply be generated anew from the parsed values.
    EXPECT_EQ(fileText("SimUpdate/player.ini"),
              "; Profile of the simulated device: an update over the update transport and a ROM load.\n"
              "[PROFILE]\n"
              "VERSION=2\n"
              "PLAYER=SimUpdate\n"
              "\n"
              "[OPERATIONS]\n"
              "KT_UPDATE=RomLoad,60,1\n"
              "UTP_UPDATE=OsUpdate,30,1\n"
              "\n"
              "[OsUpdate]\n"
              "UCL_INSTALL_SECTION=Update\n"
              "\n"
              "[RomLoad]\n"
              "UCL_INSTALL_SECTION=Other\n");
}

// An operation the tool disabled because it failed its checks keeps the flag the file gives it
// when another one's change is written: mended, it runs again as the operator set it.
TEST_F(Profiles, AnOperationDisabledByItsChecksKeepsItsFlagInTheFile) {
    std::ofstream(profiles() / "Mixed" / "player.ini", std::ios::binary)
        << "[PROFILE]\nVERSION=2\n[OPERATIONS]\nUTP_UPDATE=OsUpdate,15,1\nKT_UPDATE=Missing,30,1\n"
           "OTP=OsUpdate,5,0\n[OsUpdate]\nUCL_INSTALL_SECTION=Update\nVALUE=1\n[Missing]\nUCL_INSTALL_SECTION=Rom\n";
    CPlayerProfile profile;
    ASSERT_EQ(profile.Load(L"Mixed"), CPlayerProfile::statusWarning);
    // In memory the operation is off, yet its line in the file ends in 1. Writing the flag from
    // memory would turn "KT_UPDATE=Missing,30,1" into a line ending in 0.
    EXPECT_FALSE(profile.GetOperations()[1]->IsEnabled());
    // The one real edit: the OTP line goes from 0 to 1, which is the single difference between the
    // two file texts in this test.
    profile.GetOperations()[2]->EditEnabled(true);
    ASSERT_TRUE(profile.WriteEdits());
    EXPECT_EQ(fileText("Mixed/player.ini"),
              "[PROFILE]\nVERSION=2\n[OPERATIONS]\nUTP_UPDATE=OsUpdate,15,1\nKT_UPDATE=Missing,30,1\n"
              "OTP=OsUpdate,5,1\n[OsUpdate]\nUCL_INSTALL_SECTION=Update\nVALUE=1\n[Missing]\nUCL_INSTALL_SECTION=Rom\n");
}

// A change that cannot be written is reported as not written, with the file it names, and the
// file's old content stays what the profile is read from.
TEST_F(Profiles, AChangeThatCannotBeWrittenSaysSo) {
    CPlayerProfile profile;
    ASSERT_EQ(profile.Load(L"SimUpdate"), CPlayerProfile::statusOk);
    profile.GetOperations()[1]->EditEnabled(true);
    // In place of the file, a folder: nothing can be written there.
    const fs::path ini = profiles() / "SimUpdate" / "player.ini";
    // The file has to go first, as a directory can't be created over it. This happens after Load
    // and the edit, so that it is the write that fails.
    fs::remove(ini);
    fs::create_directory(ini);
    EXPECT_FALSE(profile.WriteEdits());
    // With what could not be done to it, in the system's words.
    const std::wstring told = L"Can not write to file: " + shown("SimUpdate/player.ini") + L". (";
    // The comparison stops at the opening bracket, because the system's own wording follows and is
    // not the same on every platform.
    EXPECT_EQ(profile.GetStatusText().rfind(told, 0), 0u) << platform::kernel::toUtf8(profile.GetStatusText());
    EXPECT_EQ(profile.GetWriteProblem(), profile.GetStatusText());
    // The failed write must leave what it found in place and not replace the folder with a file.
    EXPECT_TRUE(fs::is_directory(ini));
}

class ReadOnlyProfile : public ProfileFixture, public testing::WithParamInterface<int> {
protected:
    // Loading comes before the write bits are removed, and the content is saved last for the
    // comparison after a "No". If the ASSERT fails, GoogleTest skips the test body, so it doesn't
    // run with a profile that was not loaded.
    void SetUp() override {
        ASSERT_EQ(m_profile.Load(L"SimUpdate"), CPlayerProfile::statusOk);
        // All three write bits are cleared so that the file counts as read-only. The remove option
        // takes away just these bits, whereas the default would replace the whole set of
        // permissions.
        fs::permissions(profiles() / "SimUpdate" / "player.ini",
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        m_before = fileText("SimUpdate/player.ini");
    }
    // Constructed after the ProfileFixture base and before SetUp runs, so the program folder it
    // takes its root from has to be ready once the base is constructed.
    CPlayerProfile m_profile;
    std::string m_before;
};

TEST_P(ReadOnlyProfile, AsksBeforeWriting) {
    const int answer = GetParam();
    // Answers the message box in place of a user and records its text. It must exist before
    // WriteValue is called, because the question is asked during that call.
    platform::desktop::MessageBoxAnswerScope scope(answer);
    const std::wstring ini = shown("SimUpdate/player.ini");
    int result = m_profile.WriteValue(CPlayerProfile::valueVersion, L"3");
    // Exactly one question is expected, and the assertion also protects the access to its first
    // element below.
    ASSERT_EQ(scope.asked().size(), 1u);
    EXPECT_EQ(scope.asked()[0], ini + L" is write protected.\nOverwrite to change the operation state?");
    const bool readOnly =
        (GetFileAttributesW(ini.c_str()) & FILE_ATTRIBUTE_READONLY) == FILE_ATTRIBUTE_READONLY;
    // "Yes" lifts the protection and writes the value. "No" is a warning and not an error, and
    // both the protection and every byte of the file have to stay as they were.
    if (answer == IDYES) {
        EXPECT_EQ(result, CPlayerProfile::statusOk);
        EXPECT_FALSE(readOnly);
        EXPECT_NE(fileText("SimUpdate/player.ini").find("VERSION=3\n"), std::string::npos);
    } else {
        EXPECT_EQ(result, CPlayerProfile::statusWarning);
        EXPECT_EQ(m_profile.GetStatusText(), L"Can not write to file: " + ini + L".");
        EXPECT_TRUE(readOnly);
        EXPECT_EQ(fileText("SimUpdate/player.ini"), m_before);
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, ReadOnlyProfile, testing::Values(IDYES, IDNO),
                         [](const auto& info) { return info.param == IDYES ? "Yes" : "No"; });

TEST_F(Profiles, WritingAMissingFileIsRefused) {
    CPlayerProfile profile;
    ASSERT_EQ(profile.Load(L"SimUpdate"), CPlayerProfile::statusOk);
    fs::remove(profiles() / "SimUpdate" / "player.ini");
    // The value equals the VERSION the file had, so the refusal rests on the missing file and not
    // on the change. WriteValue reports an error and does not ask to create the file.
    EXPECT_EQ(profile.WriteValue(CPlayerProfile::valueVersion, L"2"), CPlayerProfile::statusError);
    EXPECT_EQ(profile.GetStatusText(), L"File does not exist: " + shown("SimUpdate/player.ini") + L".");
}

TEST_F(Profiles, ValidationChecksTheName) {
    CPlayerProfile profile;
    ASSERT_EQ(profile.Load(L"NoListName"), CPlayerProfile::statusWarning);
    // SetName alone doesn't refuse anything: the bad name is found by Validate(). After that
    // failure GetFolder() still gives the loaded profile's folder, so a rejected name does not
    // move the profile.
    profile.SetName(L"what?");
    EXPECT_EQ(profile.Validate(), CPlayerProfile::statusError);
    EXPECT_EQ(profile.GetStatusText(),
              L"Profile error: Profile Description can not contain: <>:\"/\\|*?");
    EXPECT_EQ(profile.GetFolder(), root() + L"NoListName");
    profile.SetName(L"");
    EXPECT_EQ(profile.Validate(), CPlayerProfile::statusError);
    EXPECT_EQ(profile.GetStatusText(), L"Profile error: Invalid Profile Description.");
    profile.SetName(L"..");
    EXPECT_EQ(profile.Validate(), CPlayerProfile::statusError);
    // A name the settings could not keep whole names no profile: another would run in its place.
    profile.SetName(L"Line\n[Options]");
    EXPECT_EQ(profile.Validate(), CPlayerProfile::statusError);
    EXPECT_EQ(profile.GetStatusText(), L"Profile error: Invalid Profile Description.");
    // The folder is really created, so this Load can't fail for want of a directory. The line
    // break in the name has to be the cause.
    fs::create_directory(profiles() / "Line\n3");
    CPlayerProfile broken;
    EXPECT_EQ(broken.Load(L"Line\n3"), CPlayerProfile::statusError);
    EXPECT_EQ(broken.GetStatusText(), L"Profile error: Invalid Profile Description.");
    // An acceptable name makes Validate() go on to the operations. It returns the same warning as
    // the load did, since the operation without a list name is still there, and the ini path now
    // follows the new name.
    profile.SetName(L"Copy");
    EXPECT_EQ(profile.Validate(), CPlayerProfile::statusWarning);
    EXPECT_EQ(profile.GetIniPath(), root() + L"Copy\\player.ini");
}

}  // namespace
