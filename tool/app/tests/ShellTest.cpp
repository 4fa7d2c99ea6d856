// The shell's window models on the test's own thread, as the user-interface thread runs them:
// the dialog bar, the port panel's echoes, the general page and the profile page.

#include <gtest/gtest.h>

#include <cwchar>
#include <algorithm>
#include <fstream>
#include <map>

#include "platform/desktop/MessageBox.h"
#include "platform/files/FileApi.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Utf8.h"
#include "tool/app/CConfigMgrSheet.h"
#include "tool/app/CPortMgrDlg.h"
#include "tool/app/CQsDialogBar.h"
#include "tool/app/OstrelMessages.h"
#include "tool/app/StandardOutput.h"
#include "tool/app/tests/ProfileFixture.h"

namespace {

namespace fs = std::filesystem;
using platform::kernel::toUtf8;

// Dispatches what the calling thread's queue holds now.
void pump() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
    }
}

// A window that counts the stop checks the dialog bar posts.
class StopCheckCounter : public CWnd {
public:
    int checks = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == ostrel::WM_STOP_CHECK) ++checks;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class Shell : public ProfileFixture {
protected:
    Shell() { m_sheet.LoadProfiles(); }

    CConfigMgrSheet m_sheet{L"Ostrel - Configuration"};
};

TEST_F(Shell, DialogBarStatisticsCountAsTheyAlwaysHave) {
    StopCheckCounter frame;
    ASSERT_TRUE(frame.CreateEx());
    CQsDialogBar bar;
    ASSERT_TRUE(bar.Create(&frame, &m_sheet, L"1.0.0.0"));
    EXPECT_EQ(bar.GetText(CQsDialogBar::IDC_GROUP), L"Status Information (v1.0.0.0)");

    bar.UpdateStatistics(0, 5000);  // a failure first: no average, no duration kept
    EXPECT_EQ(bar.GetText(CQsDialogBar::IDC_FAILURES), L"1");
    EXPECT_EQ(bar.GetText(CQsDialogBar::IDC_FAILURE_RATE), L"100.00%");
    EXPECT_EQ(bar.GetText(CQsDialogBar::IDC_AVERAGE), L"");
    bar.UpdateStatistics(1, 60000);
    EXPECT_EQ(bar.GetText(CQsDialogBar::IDC_SUCCESSES), L"1");
    EXPECT_EQ(bar.GetText(CQsDialogBar::IDC_AVERAGE), L"0:01:00");
    EXPECT_EQ(bar.GetText(CQsDialogBar::IDC_FAILURE_RATE), L"50.00%");
    bar.UpdateStatistics(2, 120000);  // counts nothing, but its duration is added
    EXPECT_EQ(bar.GetText(CQsDialogBar::IDC_SUCCESSES), L"1");
    EXPECT_EQ(bar.GetText(CQsDialogBar::IDC_AVERAGE), L"0:03:00");
}

TEST_F(Shell, DialogBarShowsTheRunAndAsksForTheStopCheckWhileStopping) {
    platform::kernel::ManualClockScope clock;
    StopCheckCounter frame;
    ASSERT_TRUE(frame.CreateEx());
    CQsDialogBar bar;
    ASSERT_TRUE(bar.Create(&frame, &m_sheet, L""));
    EXPECT_EQ(bar.GetText(CQsDialogBar::IDC_GROUP), L"Status Information");
    bar.UpdateStatistics(1, 1000);

    bar.StartRun(L"SimUpdate");
    EXPECT_EQ(bar.GetText(CQsDialogBar::IDC_STARTED), L"Tue Mar  5 00:00:00 2013\n");
    EXPECT_EQ(bar.GetText(CQsDialogBar::IDC_ELAPSED), L"0:0:0");
    EXPECT_EQ(bar.GetText(CQsDialogBar::IDC_SUCCESSES), L"0");
    EXPECT_EQ(bar.Button().GetWindowText(), L"Stop");
    EXPECT_EQ(bar.Button().GetFaceColor(), 200u);
    EXPECT_EQ(bar.Button().GetTextColor(), 0u);
    EXPECT_FALSE(bar.IsProfileComboEnabled());

    clock.advance((3600 + 2 * 60 + 5) * 1000);
    pump();
    EXPECT_EQ(bar.GetText(CQsDialogBar::IDC_ELAPSED), L"1:02:05");
    EXPECT_EQ(frame.checks, 0);
    // The counts go on from the earlier run.
    bar.UpdateStatistics(1, 1000);
    EXPECT_EQ(bar.GetText(CQsDialogBar::IDC_SUCCESSES), L"2");

    bar.Stopping();
    EXPECT_EQ(bar.Button().GetWindowText(), L"Stopping...");
    EXPECT_EQ(bar.Button().GetFaceColor(), 0xFFFFu);
    EXPECT_EQ(bar.Button().GetTextColor(), 128u);
    EXPECT_FALSE(bar.Button().IsWindowEnabled());
    EXPECT_FALSE(bar.Button().IsBold());
    clock.advance(1000);
    pump();
    EXPECT_EQ(frame.checks, 1);

    bar.Idle();
    EXPECT_EQ(bar.Button().GetWindowText(), L"Start");
    EXPECT_EQ(bar.Button().GetFaceColor(), 51200u);
    EXPECT_EQ(bar.Button().GetTextColor(), 0xFFFFFFu);
    EXPECT_TRUE(bar.Button().IsBold());
    EXPECT_TRUE(bar.IsProfileComboEnabled());
    clock.advance(5000);
    pump();
    EXPECT_EQ(frame.checks, 1);  // the timer has stopped
}

TEST_F(Shell, DialogBarNamesTheFirstProfileCheckThatFails) {
    StopCheckCounter frame;
    ASSERT_TRUE(frame.CreateEx());
    CQsDialogBar bar;
    ASSERT_TRUE(bar.Create(&frame, &m_sheet, L""));
    bar.FillProfileLists();
    EXPECT_EQ(bar.ProfileNames().size(), static_cast<std::size_t>(m_sheet.ProfilePage().GetProfileCount()));

    bar.SelectProfile(L"SimUpdate");
    EXPECT_EQ(bar.CurrentProfileName(), L"SimUpdate");
    EXPECT_EQ(bar.Button().GetWindowText(), L"Start");
    EXPECT_TRUE(bar.Button().IsWindowEnabled());
    EXPECT_EQ(bar.GetStatusTextColor(), CQsDialogBar::windowTextColor);

    m_sheet.SetSelectedPorts(0);
    bar.ShowProfileState();
    EXPECT_EQ(bar.GetText(CQsDialogBar::IDC_STATUS), L"No USB ports selected");
    // The button keeps its label, greyed: an empty grey box would not say what cannot be done.
    EXPECT_EQ(bar.Button().GetWindowText(), L"Start");
    EXPECT_FALSE(bar.Button().IsWindowEnabled());
    EXPECT_EQ(bar.GetStatusTextColor(), CQsDialogBar::statusErrorColor);

    m_sheet.SetSelectedPorts(4);
    bar.SelectProfile(L"OldVersion");
    EXPECT_EQ(bar.GetText(CQsDialogBar::IDC_STATUS), L"Invalid Player Profile");
}

TEST(PortPanel, ProgressIsEchoedOnStandardOutput) {
    ostrel::StandardOutputCapture output;
    CPortMgrDlg::ResetEchoes();
    CPortMgrDlg panel(nullptr, 3);
    ASSERT_TRUE(panel.Create());
    EXPECT_EQ(panel.GetName(), L"Panel D");
    EXPECT_EQ(panel.GetView().title, L"D - Unassigned");

    panel.UpdateProgress(L"Loading updater", 1, -1, 0);
    panel.UpdateProgress(nullptr, 0, 200, 100);
    panel.UpdateProgress(nullptr, 0, 200, 200);
    panel.UpdateProgress(nullptr, 0, 200, 20);
    panel.UpdateProgress(nullptr, 0, 0, 0);  // leaves the secondary bar alone
    panel.UpdateProgress(nullptr, -32768, -1, 0);
    EXPECT_EQ(output.Text(),
              "#Loading updater\r\n"
              "GProgress 6 %\r\n"
              "TProgress 50 %\r\n"
              "TProgress 100 %\r\n"
              "T_New_State 10 %\r\nTProgress 10 %\r\n");
    const auto view = panel.GetView();
    EXPECT_EQ(view.mainPosition, 0);
    EXPECT_FALSE(view.secondaryVisible);
    EXPECT_EQ(view.result, L"Loading updater");

    panel.UpdateProgress(L"burned device, please plug out.", 10000, 0, 0);
    EXPECT_EQ(panel.GetView().mainColor, CPortMgrDlg::green);
}

TEST_F(Shell, GeneralPageKeepsTheDrivesInListOrderAndWritesItsOptions) {
    auto& settings = platform::desktop::appSettings();
    settings.writeString(L"AutoPlay", L"Selected Drives", L"CA");
    settings.writeInt(L"AutoPlay", L"Reject All Drives", 0);
    CConfigGeneralPage page;
    EXPECT_TRUE(page.GetRestrict());
    EXPECT_TRUE(page.GetEventLogging());
    EXPECT_FALSE(page.GetComStatus());
    ASSERT_TRUE(page.Open());
    EXPECT_TRUE(page.IsDriveChecked(0));
    EXPECT_TRUE(page.IsDriveChecked(2));
    EXPECT_FALSE(page.IsDriveChecked(1));
    EXPECT_EQ(page.GetSelectedDrives(), L"AC");
    EXPECT_TRUE(page.IsDriveListEnabled());
    page.SetDriveChecked(0, false);
    EXPECT_EQ(page.GetSelectedDrives(), L"C");
    page.SetAllDrives(true);
    EXPECT_FALSE(page.IsDriveListEnabled());
    page.SetAutoPlayRejection(false);
    EXPECT_FALSE(page.AreRadiosEnabled());

    page.SetEventLogging(false);
    page.SetComStatus(true);
    page.Close(IDOK);
    EXPECT_EQ(settings.getInt(L"Options", L"Enable Event Logging", 1), 0u);
    EXPECT_EQ(settings.getInt(L"Options", L"Enable COM port status msgs", 0), 1u);
    EXPECT_EQ(settings.getInt(L"Options", L"Restrict Operations to Profile Devices", 0), 1u);
    // The AutoPlay values are only read.
    EXPECT_EQ(settings.getString(L"AutoPlay", L"Selected Drives", L""), L"CA");
}

// The stored scroll position makes the drive four rows below it visible: always a drive of the
// list, whatever number the settings hold.
TEST_F(Shell, TheGeneralPageMakesADriveOfTheListVisible) {
    auto& settings = platform::desktop::appSettings();
    const struct {
        const wchar_t* stored;
        int drive;
    } cases[] = {{L"0", 4}, {L"3", 7}, {L"21", 25}, {L"30", 25}, {L"2147483647", 25}, {L"-1", 3}, {L"-10", 0},
                 {L"-2147483648", 0}, {L"lots", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored, c.stored + std::wcslen(c.stored)));
        settings.writeString(L"AutoPlay", L"Scroll Position", c.stored);
        CConfigGeneralPage page;
        ASSERT_TRUE(page.Open());
        EXPECT_EQ(page.GetFirstVisibleDrive(), c.drive);
        page.Close(IDCANCEL);
    }
}

// The number of panels the USB-port page was left at is the next run's: a tool driven from
// standard input has no other way to more than four. A value the page does not offer gives four,
// and the page names it and what it uses instead.
TEST_F(Shell, TheUsbPageStartsWithTheStoredMaximum) {
    auto& settings = platform::desktop::appSettings();
    const struct {
        const wchar_t* stored;  // null: none stored
        int maximum;
        bool named;
    } cases[] = {{nullptr, 4, false}, {L"4", 4, false},  {L"8", 8, false},   {L"12", 12, false},
                 {L"16", 16, false},  {L"5", 4, true},   {L"17", 4, true},   {L"100", 4, true},
                 {L"0", 4, true},     {L"-3", 4, true},  {L"abc", 4, true},  {L"8x", 4, true}};
    for (const auto& c : cases) {
        const std::wstring stored = c.stored ? c.stored : L"";
        SCOPED_TRACE(c.stored ? std::string(stored.begin(), stored.end()) : "none");
        if (c.stored)
            settings.writeString(L"Options", L"MaxUSBPorts", c.stored);
        const CConfigUSBPortPage page;
        EXPECT_EQ(page.GetMaximum(), c.maximum);
        const std::wstring named =
            L"MaxUSBPorts=" + stored +
            L" in the settings file is not 4, 8, 12 or 16 (\"Maximum USB ports enabled\" on the USB Ports "
            L"page): the tool shows 4 panels.";
        EXPECT_EQ(page.GetMaximumProblem(), c.named ? named : L"");
    }
}

TEST_F(Shell, OkWritesOnlyTheRefreshOfAnUnchangedUsbPage) {
    auto& settings = platform::desktop::appSettings();
    settings.writeInt(L"Options", L"MaxUSBPorts", 8);
    CConfigUSBPortPage page;
    EXPECT_EQ(page.GetMaximum(), 8);
    ASSERT_TRUE(page.Open());
    page.Close(IDOK);
    EXPECT_EQ(settings.getInt(L"Options", L"Refresh", 7), 0u);
    EXPECT_EQ(settings.getInt(L"Options", L"MaxUSBPorts", 0), 8u);

    ASSERT_TRUE(page.Open());
    page.OnMaximumChange(12);
    page.Close(IDOK);
    EXPECT_EQ(settings.getInt(L"Options", L"Refresh", 0), 1u);
    EXPECT_EQ(settings.getInt(L"Options", L"MaxUSBPorts", 0), 12u);
    // No panel's port was ticked or unticked: no binding is written.
    EXPECT_EQ(settings.getString(L"Panel P", L"Hub Index", L"<none>"), L"<none>");
}

// A profile of its own for the editor: two update operations and a ucl.xml with two lists.
class ProfilePage : public Shell {
protected:
    ProfilePage() {
        fs::create_directories(profiles() / "Editor" / "OsUpdate");
        fs::create_directories(profiles() / "Editor" / "System");
        std::ofstream(profiles() / "Editor" / "player.ini")
            << "[PROFILE]\nVERSION=2\nPLAYER=Editor\n[OPERATIONS]\nUPDATE=System,10,1\n"
               "UTP_UPDATE=OsUpdate,30,1\nUPDATE=System,20,0\nERASE=Other,1,1\n"
               "[OsUpdate]\nUCL_INSTALL_SECTION=Update\n";
        std::ofstream(profiles() / "Editor" / "OsUpdate" / "ucl.xml")
            << "<UCL><LIST name=\"Update\"/><LIST name=\"Recover\"/></UCL>";
        std::ofstream(profiles() / "Editor" / "System" / "updater.sb") << "x";
        // A current profile is kept across loads; the stored name counts only without one.
        page().SelectProfile(L"Drives");
        platform::desktop::appSettings().writeString(L"Player Profile", L"Player Description", L"Editor");
        m_sheet.LoadProfiles();
        EXPECT_EQ(page().GetCurrentProfile()->GetName(), L"Drives");
        page().SelectProfile(L"Editor");
        page().Open();
    }

    CConfigPlayerProfilePage& page() { return m_sheet.ProfilePage(); }
    CConfigPlayerListCtrl& list() { return page().List(); }
    std::string ini() const { return fileText("Editor/player.ini"); }
};

TEST_F(ProfilePage, ShowsTheStoredProfilesOperations) {
    ASSERT_NE(page().GetCurrentProfile(), nullptr);
    EXPECT_EQ(page().GetCurrentProfile()->GetName(), L"Editor");
    ASSERT_EQ(list().GetItemCount(), 4);
    EXPECT_EQ(list().GetRow(0).cells[0].text, L"UPDATE");
    EXPECT_EQ(list().GetRow(0).cells[1].tip, L"Location: .\\Profiles\\Editor\\System");
    EXPECT_EQ(list().GetRow(1).cells[3].text, L"Update");
    EXPECT_EQ(list().GetRow(1).cells[2].text, L"ucl.xml");
    const int states[] = {2, 2, 1, 0};  // enabled, enabled, disabled, no type
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(list().GetState(row), states[row]) << row;
    }
    EXPECT_EQ(page().ComboItems()[static_cast<std::size_t>(page().ComboSelection())], L"Editor");
    EXPECT_EQ(page().GetStatusIcon(), CConfigPlayerProfilePage::iconWarning);
}

TEST_F(ProfilePage, OneUpdateOperationAtMostIsEnabled) {
    page().OnListClick(2, 0, true);  // the second update operation
    EXPECT_EQ(list().GetState(2), 2);
    EXPECT_EQ(list().GetState(0), 1);
    EXPECT_EQ(page().GetCurrentProfile()->GetUpdateOpIndex(), 2);
    page().OnListClick(2, 0, true);
    EXPECT_EQ(list().GetState(2), 1);
    EXPECT_EQ(page().GetCurrentProfile()->GetUpdateOpIndex(), -1);
    // An operation in error stays so.
    page().OnListClick(3, 0, true);
    EXPECT_EQ(list().GetState(3), 3);
    EXPECT_FALSE(page().ContextMenu(3)[0].enabled);
}

TEST_F(ProfilePage, MovesAreWrittenAsRenumberedLinesOnOk) {
    auto menu = page().ContextMenu(0);
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_FALSE(menu[2].enabled);  // Move Up on the first row
    EXPECT_TRUE(menu[3].enabled);
    EXPECT_FALSE(page().ContextMenu(3)[3].enabled);  // Move Down on the last
    EXPECT_FALSE(page().ContextMenu(-1)[0].enabled);

    page().OnItemSelected(1);
    page().OnCommand(ostrel::ID_OP_MOVE_UP);
    EXPECT_EQ(list().GetRow(0).cells[0].text, L"UTP_UPDATE");
    EXPECT_EQ(list().GetSelection(), 0);
    m_sheet.GetPage(0).Close(IDOK);
    EXPECT_NE(ini().find("[OPERATIONS]\nUTP_UPDATE=OsUpdate,30,1\nUPDATE=System,10,1\n"), std::string::npos)
        << ini();
    EXPECT_EQ(platform::desktop::appSettings().getString(L"Player Profile", L"Player Description", L""),
              L"Editor");
}

TEST_F(ProfilePage, TheInPlaceEditorChoosesAListOrNothing) {
    page().OnItemSelected(1);
    page().OnListClick(1, 3, false);
    ASSERT_NE(page().Editor(), nullptr);
    EXPECT_EQ(page().Editor()->GetItems(), (std::vector<std::wstring>{L"Update", L"Recover"}));
    EXPECT_EQ(page().Editor()->GetSelection(), 0);
    page().Editor()->SetSelection(1);
    page().Editor()->PressEscape();
    page().CloseEditor();
    EXPECT_EQ(list().GetRow(1).cells[3].text, L"Update");

    page().OnListClick(1, 3, false);
    page().Editor()->SetSelection(1);
    page().CloseEditor();
    EXPECT_EQ(list().GetRow(1).cells[3].text, L"Recover");
    EXPECT_EQ(list().GetRow(1).cells[3].background, CConfigPlayerListCtrl::editedColor);
    EXPECT_EQ(page().GetCurrentProfile()->GetOperations()[1]->GetUclSection(), L"Recover");
    m_sheet.GetPage(0).Close(IDOK);
    EXPECT_NE(ini().find("UCL_INSTALL_SECTION=Recover"), std::string::npos) << ini();
}

TEST_F(ProfilePage, CancelReadsEveryProfileAgain) {
    page().OnListClick(1, 0, true);
    EXPECT_FALSE(page().GetCurrentProfile()->GetOperations()[1]->IsEnabled());
    m_sheet.GetPage(0).Close(IDCANCEL);
    EXPECT_TRUE(page().GetCurrentProfile()->GetOperations()[1]->IsEnabled());
    EXPECT_NE(ini().find("UTP_UPDATE=OsUpdate,30,1"), std::string::npos);
}

// Declined, the write leaves the file as it is, and the profile is what the file holds again: the
// sheet shows it and the next run uses it, not the order and flags the user could not save.
TEST_F(ProfilePage, AWriteProtectedProfileIsWrittenOnlyWhenTheUserAgrees) {
    const std::wstring path = page().GetCurrentProfile()->GetIniPath();
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
    page().OnListClick(1, 0, true);
    page().OnItemSelected(1);
    page().OnCommand(ostrel::ID_OP_MOVE_UP);
    {
        platform::desktop::MessageBoxAnswerScope answer(IDNO);
        m_sheet.GetPage(0).Close(IDOK);
        ASSERT_FALSE(answer.asked().empty());
    }
    EXPECT_NE(ini().find("[OPERATIONS]\nUPDATE=System,10,1\nUTP_UPDATE=OsUpdate,30,1\n"), std::string::npos);
    EXPECT_TRUE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY);
    const auto& operations = page().GetCurrentProfile()->GetOperations();
    ASSERT_EQ(operations.size(), 4u);
    EXPECT_EQ(operations[0]->GetKeyword(), L"UPDATE");
    EXPECT_EQ(operations[1]->GetKeyword(), L"UTP_UPDATE");
    EXPECT_TRUE(operations[1]->IsEnabled());
    ASSERT_TRUE(page().Open());
    EXPECT_EQ(list().GetRow(1).cells[0].text, L"UTP_UPDATE");
    EXPECT_EQ(list().GetState(1), 2);
}

// OK writes back what the user changed, in place: a line moves with the operator's comments
// directly above it; comments standing apart, the keys the tool does not write and an operation
// line the tool does not know stay as they were written.
TEST_F(ProfilePage, OkMovesALineWithItsCommentsAndKeepsTheRestAsWritten) {
    const std::string before =
        "[PROFILE]\n; written by the line's operator\nVERSION=2\nPLAYER=Editor\n"
        "[OPERATIONS]\n; the updater first\nUPDATE=System,10,1\nUTP_UPDATE=OsUpdate,30,1\n; kept for later\n"
        "UPDATE=System,20,0\nERASE=Other\n"
        "[OsUpdate]\n; which list\nUCL_INSTALL_SECTION=Update\nNOTE=ask the line lead before changing\n"
        "[System]\n; boot image\nSTATIC_ID_FW=TRUE\nOWNER=line 3\n";
    std::ofstream(profiles() / "Editor" / "player.ini", std::ios::binary) << before;
    m_sheet.GetPage(0).Close(IDCANCEL);
    ASSERT_TRUE(page().Open());
    page().OnItemSelected(1);
    page().OnCommand(ostrel::ID_OP_MOVE_UP);
    page().OnItemSelected(2);
    page().OnCommand(ostrel::ID_OP_MOVE_DOWN);
    m_sheet.GetPage(0).Close(IDOK);
    const std::string after =
        "[PROFILE]\n; written by the line's operator\nVERSION=2\nPLAYER=Editor\n"
        "[OPERATIONS]\nUTP_UPDATE=OsUpdate,30,1\n; the updater first\nUPDATE=System,10,1\nERASE=Other\n"
        "; kept for later\nUPDATE=System,20,0\n"
        "[OsUpdate]\n; which list\nUCL_INSTALL_SECTION=Update\nNOTE=ask the line lead before changing\n"
        "[System]\n; boot image\nSTATIC_ID_FW=TRUE\nOWNER=line 3\n";
    EXPECT_EQ(ini(), after);
}

// OK writes nothing the user did not change: not a profile never opened (its version, its PLAYER
// name and the way it writes its lines stay), nor the one shown and left as it was, nor a
// write-protected one, about which nothing is asked. A change writes its own line and nothing else.
TEST_F(ProfilePage, OkWritesOnlyWhatTheUserChanged) {
    std::ofstream(profiles() / "SimUpdate" / "player.ini", std::ios::binary)
        << "[PROFILE]\r\nVERSION=3\r\nPLAYER=Line 3\r\n[OPERATIONS]\r\nutp_update=OsUpdate,30\r\n"
           "KT_UPDATE = RomLoad , 60 , 0\r\n[OsUpdate]\r\nUCL_INSTALL_SECTION=Update\r\n[RomLoad]\r\n"
           "UCL_INSTALL_SECTION=Rom\r\n";
    const std::wstring locked = platform::kernel::fromUtf8((profiles() / "Drives" / "player.ini").string());
    SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY);
    m_sheet.GetPage(0).Close(IDCANCEL);
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(profiles())) {
        const std::string name = entry.path().filename().string();
        if (fs::exists(entry.path() / "player.ini")) files[name] = fileText(name + "/player.ini");
    }
    ASSERT_GE(files.size(), 5u);
    const auto unchangedBut = [&](const std::string& changed) {
        for (const auto& [name, text] : files) {
            if (name != changed) {
                EXPECT_EQ(fileText(name + "/player.ini"), text) << name;
            }
        }
    };
    const auto show = [&](const std::wstring& name) {
        ASSERT_TRUE(page().Open());
        const auto& names = page().ComboItems();
        page().OnComboSelChange(static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin()));
        ASSERT_EQ(page().GetCurrentProfile()->GetName(), name);
    };

    platform::desktop::MessageBoxAnswerScope answer(IDYES);
    for (const wchar_t* shown : {L"Editor", L"SimUpdate"}) {
        SCOPED_TRACE(platform::kernel::toUtf8(shown));
        show(shown);
        m_sheet.GetPage(0).Close(IDOK);
        unchangedBut("");
    }
    show(L"SimUpdate");
    page().OnListClick(1, 0, true);  // enables the ROM load
    m_sheet.GetPage(0).Close(IDOK);
    EXPECT_TRUE(answer.asked().empty());
    EXPECT_EQ(fileText("SimUpdate/player.ini"),
              "[PROFILE]\r\nVERSION=3\r\nPLAYER=Line 3\r\n[OPERATIONS]\r\nutp_update=OsUpdate,30\r\n"
              "KT_UPDATE=RomLoad,60,1\r\n[OsUpdate]\r\nUCL_INSTALL_SECTION=Update\r\n[RomLoad]\r\n"
              "UCL_INSTALL_SECTION=Rom\r\n");
    unchangedBut("SimUpdate");
    EXPECT_TRUE(GetFileAttributesW(locked.c_str()) & FILE_ATTRIBUTE_READONLY);
}

}  // namespace
