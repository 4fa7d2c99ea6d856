// The tool's windows driven as a user drives them, on an X server of the test's own, over the
// real device manager and a simulated world: Show, the "Scan devices" button binding the chips'
// ports to the panels, the USB-port page giving a port to a panel and its tips while the right
// button is held, the profile page's check boxes written on OK, a Start click running the update
// to green bars, and the refusal to close while a run goes. Mouse clicks are real X input (the
// XTEST extension), so they reach the window the server delivers them to. Each picture is saved
// as PNG in the folder the test started in.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/desktop/AppSettings.h"
#include "platform/desktop/DeviceBackend.h"
#include "platform/desktop/MemoryAppSettings.h"
#include "platform/desktop/MessageBox.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Utf8.h"
#include "sim/usb/UsbWorld.h"
#include "sim/usb/WorldFile.h"
#include "testsupport/TempDir.h"
#include "testsupport/XvfbDisplay.h"
#include "tool/app/CConfigMgrSheet.h"
#include "tool/app/CMainFrame.h"
#include "tool/app/CPortMgrDlg.h"
#include "tool/app/CQsDialogBar.h"
#include "tool/app/OstrelMessages.h"
#include "tool/app/StandardOutput.h"
#include "tool/devices/DeviceManager.h"
#include "tool/views/ColourBars.h"
#include "tool/views/ConfigSheetView.h"
#include "tool/views/DialogBarView.h"
#include "tool/views/MainFrameView.h"
#include "tool/views/WxViewHost.h"
#include "tool/views/tests/WindowSteps.h"

namespace {

namespace fs = std::filesystem;
using testsupport::countColour;

using windowsteps::settle;
using windowsteps::settleUntil;

// The toolkit starts once per process: one X server and one view host serve every test.
class WindowsEnvironment : public testing::Environment {
public:
    static constexpr int screenWidth = 1280;
    static constexpr int screenHeight = 1024;

    void SetUp() override {
        // A screen of 1280 x 1024, as the tool's users have on their desks.
        m_display = std::make_unique<testsupport::XvfbDisplay>(screenWidth, screenHeight);
        if (!m_display->running()) return;
        s_display = m_display.get();
        setenv("DISPLAY", m_display->name().c_str(), 1);
        auto host = std::make_unique<ostrel::views::WxViewHost>();
        s_host = host.get();
        ostrel::installViewHost(std::move(host));
        s_pictures = fs::current_path();
    }
    void TearDown() override {
        if (s_host) ostrel::installViewHost(std::make_unique<ostrel::ViewHost>());
        s_host = nullptr;
        s_display = nullptr;
        m_display.reset();
        unsetenv("DISPLAY");
    }

    static ostrel::views::WxViewHost* s_host;
    static testsupport::XvfbDisplay* s_display;
    static fs::path s_pictures;

private:
    std::unique_ptr<testsupport::XvfbDisplay> m_display;
};

ostrel::views::WxViewHost* WindowsEnvironment::s_host = nullptr;
testsupport::XvfbDisplay* WindowsEnvironment::s_display = nullptr;
fs::path WindowsEnvironment::s_pictures;

[[maybe_unused]] const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new WindowsEnvironment);

// One session of the tool in the windows: the build's sample profiles in a program folder of the
// test's own (also its current directory), settings in memory, the world the test names behind
// the real device manager, and the hidden main frame with the sheet.
// The dialog bar's Start/Stop button (below).
ostrel::views::ColourButtonView* StartStopButton(wxWindow& root);

class WindowsRun : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(WindowsEnvironment::s_host, nullptr) << "no X server or no toolkit";
        fs::copy(fs::path(OSTREL_PROFILES), m_dir.path() / "Profiles", fs::copy_options::recursive);
        m_previousCwd = fs::current_path();
        fs::current_path(m_dir.path());
        m_program.emplace(m_dir.path());
        m_settings.emplace(std::make_unique<platform::desktop::MemoryAppSettings>());
        m_settings->settings().writeString(L"Player Profile", L"Player Description", L"SimUpdate");
    }

    // Starts the session over `world` (the default world when empty).
    void Open(const std::wstring& worldText = {}, double sleepScale = 0.2) {
        platform::kernel::setSleepScale(sleepScale);
        m_world = std::make_shared<sim::usb::UsbWorld>(sim::usb::UsbTimings::fast());
        std::string error;
        auto description = worldText.empty() ? std::optional(sim::usb::defaultWorld())
                                             : sim::usb::parseWorldFile(worldText, error);
        ASSERT_TRUE(description) << error;
        ASSERT_EQ(sim::usb::buildWorld(*m_world, *description), "");
        m_world->settle(std::chrono::seconds(5));
        m_backend.emplace(m_world);
        m_manager.emplace();
        ASSERT_EQ(m_manager->Open(), 0u);
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &CWnd::AfxWndProc;
        windowClass.lpszClassName = L"CQsOstrelAppClass";
        RegisterClassW(&windowClass);
        m_classRegistered = true;
        m_sheet.emplace(L"Ostrel - Configuration");
        m_sheet->LoadProfiles();
        m_frame.emplace();
        ASSERT_TRUE(m_frame->LoadFrame(&*m_sheet, L"1.0.0.0", nullptr, nullptr));
    }

    void TearDown() override {
        if (m_frame) {
            if (m_frame->GetSafeHwnd()) m_frame->DestroyWindow();
            settle(200);
            m_frame.reset();
        }
        m_sheet.reset();
        if (m_classRegistered) UnregisterClassW(L"CQsOstrelAppClass", nullptr);
        m_manager.reset();
        m_backend.reset();
        m_world.reset();
        platform::kernel::setSleepScale(1.0);
        m_settings.reset();
        m_program.reset();
        if (!m_previousCwd.empty()) fs::current_path(m_previousCwd);
    }

    // "Show": the frame's view on the screen.
    ostrel::views::MainFrameView& Show() {
        CMainFrame::SetWindowVisible(true);
        m_frame->ActivateFrame(CMainFrame::swShow);
        settle();
        ostrel::views::MainFrameView* view = WindowsEnvironment::s_host->Frame();
        EXPECT_NE(view, nullptr);
        EXPECT_TRUE(view && view->IsShown());
        return *view;
    }

    int BoundPanels() const {
        int bound = 0;
        for (const auto& panel : m_frame->Panels()) bound += panel->HasPort();
        return bound;
    }

    platform::gdi::PngImage Snapshot(const std::string& name) {
        return windowsteps::snapshot(*WindowsEnvironment::s_display, (WindowsEnvironment::s_pictures / name).string());
    }
    // The screen once it shows what `shows` looks for (the windows have painted their models).
    platform::gdi::PngImage SnapshotShowing(const std::string& name,
                                            const std::function<bool(const platform::gdi::PngImage&)>& shows) {
        return windowsteps::snapshotShowing(*WindowsEnvironment::s_display,
                                            (WindowsEnvironment::s_pictures / name).string(), shows);
    }

    // A real click of the left button at the window's point.
    // The session over `world` shown, "Scan devices" binding its `chips`, and a click on Start;
    // false when a step did not come.
    bool StartARun(const std::wstring& world, int chips) {
        Open(world);
        ostrel::views::MainFrameView& view = Show();
        m_frame->OnCommand(ostrel::ID_SCAN_DEVICES);
        if (!settleUntil([&] { return BoundPanels() == chips; }, 20)) return false;
        settle();
        auto* start = StartStopButton(view);
        if (!start) return false;
        Click(*start, wxPoint(start->GetSize().x / 2, start->GetSize().y / 2));
        return true;
    }

    static void Click(wxWindow& window, const wxPoint& point) {
        wxUIActionSimulator mouse;
        mouse.MouseMove(window.ClientToScreen(point));
        settle(100);
        mouse.MouseClick(wxMOUSE_BTN_LEFT);
        settle(100);
    }

    // A real click on the dialog's button of that id.
    static void ClickButton(wxWindow& dialog, int id) {
        wxWindow* button = dialog.FindWindow(id);
        ASSERT_NE(button, nullptr);
        Click(*button, wxPoint(button->GetSize().x / 2, button->GetSize().y / 2));
    }

    std::string ProfileFile() const {
        std::ifstream in(m_dir.path() / "Profiles" / "SimUpdate" / "player.ini", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    testsupport::TempDir m_dir;
    fs::path m_previousCwd;
    std::optional<platform::files::ProgramFolderScope> m_program;
    std::optional<platform::desktop::AppSettingsScope> m_settings;
    std::shared_ptr<sim::usb::UsbWorld> m_world;
    std::optional<platform::desktop::DeviceBackendScope> m_backend;
    std::optional<DeviceManager> m_manager;
    bool m_classRegistered = false;
    std::optional<CConfigMgrSheet> m_sheet;
    std::optional<CMainFrame> m_frame;
};

// The configuration sheet's view while the frame shows it modally, or null.
wxDialog* SheetView() {
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog && dialog->IsModal() && dialog->GetTitle() == "Ostrel - Configuration") return dialog;
    }
    return nullptr;
}

// Runs `steps` inside the sheet's modal loop once it shows, then makes sure the loop ends.
void WhileSheetShows(const std::function<void(wxDialog&)>& steps) {
    wxTheApp->CallAfter([steps] {
        if (!settleUntil([] { return SheetView() != nullptr; }, 10)) {
            ADD_FAILURE() << "the configuration sheet did not show";
            return;
        }
        steps(*SheetView());
        if (!settleUntil([] { return SheetView() == nullptr; }, 5)) {
            ADD_FAILURE() << "the configuration sheet stayed open";
            if (wxDialog* sheet = SheetView()) sheet->EndModal(wxID_CANCEL);
        }
    });
}

// The tree's item whose text starts with `prefix`.
wxTreeItemId TreeItem(wxTreeCtrl& tree, const std::wstring& prefix) {
    wxTreeItemId found;
    std::function<void(wxTreeItemId)> walk = [&](wxTreeItemId id) {
        if (wxString(tree.GetItemText(id)).StartsWith(prefix)) found = id;
        wxTreeItemIdValue cookie;
        for (auto child = tree.GetFirstChild(id, cookie); child.IsOk(); child = tree.GetNextChild(id, cookie)) {
            walk(child);
        }
    };
    walk(tree.GetRootItem());
    return found;
}

TEST_F(WindowsRun, AUserScansAndGivesAPortToAPanel) {
    Open();
    ostrel::views::MainFrameView& view = Show();

    auto* scan = dynamic_cast<wxButton*>(wxWindow::FindWindowByLabel("Scan devices", &view));
    ASSERT_NE(scan, nullptr);
    Click(*scan, wxPoint(scan->GetSize().x / 2, scan->GetSize().y / 2));
    ASSERT_TRUE(settleUntil([&] { return BoundPanels() == 4; }, 20));
    settle();
    Snapshot("ostrel-scanned.png");

    // The USB-port page: panel D's port unchecked and checked again by clicks.
    m_sheet->ActivatePage(1);
    ostrel::views::ConfigSheetView sheetView(*m_sheet);
    sheetView.Show();
    settle();
    auto* tree = dynamic_cast<wxTreeCtrl*>(sheetView.FindWindow(CConfigUSBPortPage::IDC_TREE));
    ASSERT_NE(tree, nullptr);
    const auto& page = m_sheet->UsbPage();
    ASSERT_EQ(page.GetSelectedCount(), 4);
    auto itemOf = [&](const std::wstring& prefix) { return TreeItem(*tree, prefix); };
    for (const auto* text : {L"Port 4 (Panel D)", L"Port 4 (Unassigned)"}) {
        wxTreeItemId id = itemOf(text);
        ASSERT_TRUE(id.IsOk()) << text;
        wxTreeEvent event(wxEVT_TREE_STATE_IMAGE_CLICK, tree, id);
        tree->GetEventHandler()->ProcessEvent(event);
        settle(200);
    }
    EXPECT_TRUE(itemOf(L"Port 4 (Panel D) [Connected]").IsOk());
    EXPECT_EQ(page.GetSelectedCount(), 4);
    EXPECT_TRUE(page.IsChanged());
    Snapshot("ostrel-configuration-usb-ports.png");
    sheetView.Hide();
    m_sheet->GetPage(1).Close(IDCANCEL);
}

// A right click on an operation's row opens the menu for that row, and "Move Up" moves it: the
// second operation becomes the first.
TEST_F(WindowsRun, TheOperationMenuMovesTheRowClickedUp) {
    Open();
    Show();
    auto& page = m_sheet->ProfilePage();
    bool moveUpEnabled = false;
    WhileSheetShows([&](wxDialog& sheet) {
        auto* list = dynamic_cast<wxListCtrl*>(
            sheet.FindWindow(CConfigPlayerProfilePage::IDC_OPERATION_LIST));
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(settleUntil([&] { return list->GetItemCount() == 2; }, 5));
        ASSERT_EQ(page.List().GetRow(1).cells[0].text, L"KT_UPDATE");
        wxRect second;
        ASSERT_TRUE(list->GetItemRect(1, second, wxLIST_RECT_BOUNDS));
        const wxPoint onSecond =
            list->ClientToScreen(wxPoint(second.x + 120, second.y + second.height / 2));
        // The menu runs a loop of its own: the keys that choose "Move Up" come from inside it, once
        // it shows (a menu with nothing to choose is closed with Escape).
        list->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& e) {
            e.Skip();
            wxTheApp->CallAfter([&] {
                settle(300);
                moveUpEnabled = page.ContextMenu(page.List().GetSelection())[2].enabled;
                Snapshot("ostrel-operation-menu.png");
                wxUIActionSimulator keys;
                for (int key : {WXK_DOWN, WXK_DOWN, WXK_RETURN}) {
                    keys.Char(key);
                    settle(100);
                }
                if (!moveUpEnabled)
                    keys.Char(WXK_ESCAPE);
            });
        });
        wxUIActionSimulator mouse;
        mouse.MouseMove(onSecond);
        settle(100);
        mouse.MouseClick(wxMOUSE_BTN_RIGHT);
        EXPECT_TRUE(
            settleUntil([&] { return page.List().GetRow(0).cells[0].text == L"KT_UPDATE"; }, 5))
            << "first row: " << wxString(page.List().GetRow(0).cells[0].text);
        EXPECT_EQ(page.List().GetSelection(), 0);
        settle();
        Snapshot("ostrel-operation-moved.png");
        ClickButton(sheet, wxID_CANCEL);
    });
    m_frame->OnCommand(ostrel::ID_OPTIONS_CONFIGURATION);
    EXPECT_TRUE(moveUpEnabled);
}

// The panels' titles as the window shows them, in order.
std::vector<std::wstring> PanelTitles(wxWindow& root) {
    std::vector<std::wstring> titles;
    for (wxWindow* child : root.GetChildren()) {
        if (auto* box = dynamic_cast<wxStaticBox*>(child))
            titles.push_back(box->GetLabel().ToStdWstring());
        for (auto& title : PanelTitles(*child))
            titles.push_back(title);
    }
    return titles;
}

// A panel's news that is still on its way when a Scan replaces the panels reaches no panel that
// went, and the window shows the new panels, bound, whatever addresses they got.
TEST_F(WindowsRun, AScanWhilePanelsReportShowsTheNewPanels) {
    Open();
    ostrel::views::MainFrameView& view = Show();
    m_frame->OnCommand(ostrel::ID_SCAN_DEVICES);
    ASSERT_TRUE(settleUntil([&] { return BoundPanels() == 4; }, 20));
    settle();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Every panel reports, then the scan replaces them before the window hears of it.
        for (const auto& panel : m_frame->Panels())
            panel->UpdateProgress(L"Reporting", 0, 0, 0);
        m_frame->OnCommand(ostrel::ID_SCAN_DEVICES);
        ASSERT_TRUE(settleUntil([&] { return BoundPanels() == 4; }, 20));
        settle();
        std::vector<std::wstring> expected;
        for (const auto& panel : m_frame->Panels())
            expected.push_back(panel->GetView().title);
        auto shown = PanelTitles(view);
        ASSERT_GE(shown.size(), expected.size());
        shown.resize(expected.size());  // the dialog bar's box comes after the panels
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(expected.front(), L"A - Hub 1, Port 1");
    }
}

// On the "Profiles" page a click on an operation's check box enables it (and one on the other
// update's disables that); OK writes the profile's player.ini.
TEST_F(WindowsRun, TheProfilePagesCheckBoxesAreWrittenOnOk) {
    Open();
    Show();
    ASSERT_NE(ProfileFile().find("UTP_UPDATE=OsUpdate,30,1"), std::string::npos) << ProfileFile();
    ASSERT_NE(ProfileFile().find("KT_UPDATE=RomLoad,60,0"), std::string::npos) << ProfileFile();
    auto& page = m_sheet->ProfilePage();
    WhileSheetShows([&](wxDialog& sheet) {
        auto* list = dynamic_cast<wxListCtrl*>(sheet.FindWindow(CConfigPlayerProfilePage::IDC_OPERATION_LIST));
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(settleUntil([&] { return list->GetItemCount() == 2; }, 5));
        // Each row's check box is its image, at the start of the row.
        auto cell = [&](long row, int x) {
            wxRect bounds;
            EXPECT_TRUE(list->GetItemRect(row, bounds, wxLIST_RECT_BOUNDS));
            return wxPoint(x, bounds.y + bounds.height / 2);
        };
        for (long row : {1L, 0L}) {
            const int before = page.List().GetState(static_cast<int>(row));
            Click(*list, cell(row, 10));
            EXPECT_TRUE(settleUntil([&] { return page.List().GetState(static_cast<int>(row)) != before; }, 5))
                << "row " << row;
        }
        EXPECT_EQ(page.List().GetState(0), CConfigPlayerListCtrl::stateDisabled);
        EXPECT_EQ(page.List().GetState(1), CConfigPlayerListCtrl::stateEnabled);
        // A click in the options column opens the drop-down list of the command lists in place.
        const int optionsLeft = list->GetColumnWidth(0) + list->GetColumnWidth(1) + list->GetColumnWidth(2);
        Click(*list, cell(1, optionsLeft + 20));
        EXPECT_TRUE(settleUntil([&] { return page.Editor() != nullptr; }, 5));
        ASSERT_NE(page.Editor(), nullptr);
        EXPECT_EQ(page.Editor()->GetRow(), 1);
        EXPECT_EQ(page.Editor()->GetItems(), std::vector<std::wstring>{L"Rom"});
        settle();
        Snapshot("ostrel-configuration-profiles.png");
        ClickButton(sheet, wxID_OK);
    });
    m_frame->OnCommand(ostrel::ID_OPTIONS_CONFIGURATION);
    EXPECT_EQ(SheetView(), nullptr);
    EXPECT_NE(ProfileFile().find("UTP_UPDATE=OsUpdate,30,0"), std::string::npos) << ProfileFile();
    EXPECT_NE(ProfileFile().find("KT_UPDATE=RomLoad,60,1"), std::string::npos) << ProfileFile();
}

// The lines `text` takes in the field's font at `width`, broken at blanks, and a word longer than
// a line (a path) within the word.
int WrappedLines(wxWindow& field, const wxString& text, int width) {
    wxClientDC dc(&field);
    dc.SetFont(field.GetFont());
    int lines = 1;
    wxString line;
    for (const wxString& word : wxSplit(text, ' ', '\0')) {
        const wxString longer = line.empty() ? word : line + " " + word;
        if (dc.GetTextExtent(longer).x <= width) {
            line = longer;
            continue;
        }
        if (!line.empty()) ++lines;
        line.clear();
        for (const wxUniChar c : word) {
            if (!line.empty() && dc.GetTextExtent(line + c).x > width) {
                ++lines;
                line.clear();
            }
            line += c;
        }
    }
    return lines;
}

// The Profiles page shows the status of the row chosen whole, however long: an operation's error
// names its file, which does not fit one line of the field.
TEST_F(WindowsRun, TheProfilesPageShowsAnOperationsErrorWhole) {
    std::ofstream(m_dir.path() / "Profiles" / "SimUpdate" / "player.ini")
        << "[PROFILE]\nVERSION=2\n[OPERATIONS]\nUTP_UPDATE=OsUpdate,30,1\nKT_UPDATE=RomLoad,60,0\nKT_UPDATE="
        << std::string(80, 'm') << ",60,0\n[OsUpdate]\nUCL_INSTALL_SECTION=Update\n[RomLoad]\nUCL_INSTALL_SECTION=Rom\n";
    Open();
    Show();
    auto& page = m_sheet->ProfilePage();
    WhileSheetShows([&](wxDialog& sheet) {
        auto* list = dynamic_cast<wxListCtrl*>(sheet.FindWindow(CConfigPlayerProfilePage::IDC_OPERATION_LIST));
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(settleUntil([&] { return list->GetItemCount() == 3; }, 5));
        wxRect third;
        ASSERT_TRUE(list->GetItemRect(2, third, wxLIST_RECT_BOUNDS));
        Click(*list, wxPoint(third.x + 60, third.y + third.height / 2));
        const std::wstring error = page.List().GetOperation(2)->GetStatusText();
        ASSERT_TRUE(settleUntil([&] { return page.GetStatusText() == error; }, 5));
        settle();
        wxWindow* status = sheet.FindWindow(CConfigPlayerProfilePage::IDC_STATUS_TEXT);
        ASSERT_NE(status, nullptr);
        const wxSize room = status->GetClientSize();
        // Room to spare for the field's own margins: a text that fits only without them is cut.
        const int lines = WrappedLines(*status, error, room.x - 16);
        EXPECT_GT(lines, 1) << "the error is short enough for one line";
        EXPECT_GE(room.y, lines * status->GetCharHeight()) << lines << " lines in " << room.y << " pixels";
        Snapshot("ostrel-operation-error-whole.png");
        ClickButton(sheet, wxID_CANCEL);
    });
    m_frame->OnCommand(ostrel::ID_OPTIONS_CONFIGURATION);
}

}  // namespace

namespace {

// While the right button is held over a port of the USB tree, a tip shows the port's text; it
// goes when the button is let go, and the button held over no item shows none.
TEST_F(WindowsRun, TheUsbTreeShowsTipsWhileTheRightButtonIsHeld) {
    Open();
    Show();
    m_sheet->ActivatePage(1);
    ostrel::views::ConfigSheetView sheetView(*m_sheet);
    sheetView.Show();
    settle();
    auto* tree = dynamic_cast<wxTreeCtrl*>(sheetView.FindWindow(CConfigUSBPortPage::IDC_TREE));
    ASSERT_NE(tree, nullptr);
    const wxTreeItemId port = TreeItem(*tree, L"Port 2 (Unassigned) [Connected]");
    ASSERT_TRUE(port.IsOk());
    wxRect label;
    ASSERT_TRUE(tree->GetBoundingRect(port, label, true));
    auto* tip = wxWindow::FindWindowByName("usbPortTip", tree);
    ASSERT_NE(tip, nullptr);
    auto tipShows = [&] {
        const auto* text = tip->GetChildren().empty() ? nullptr : tip->GetChildren().front();
        return tip->IsShown() && text && text->GetLabel() == tree->GetItemText(port);
    };
    EXPECT_FALSE(tip->IsShown());

    wxUIActionSimulator mouse;
    mouse.MouseMove(tree->ClientToScreen(label.GetPosition() + wxPoint(label.width / 2, label.height / 2)));
    settle(100);
    mouse.MouseDown(wxMOUSE_BTN_RIGHT);
    EXPECT_TRUE(settleUntil(tipShows, 5));
    EXPECT_EQ(m_sheet->UsbPage().GetTipText().rfind(L"Port 2 (Unassigned) [Connected]", 0), 0u);
    settle();
    Snapshot("ostrel-configuration-usb-tip.png");
    mouse.MouseUp(wxMOUSE_BTN_RIGHT);
    EXPECT_TRUE(settleUntil([&] { return !tip->IsShown(); }, 5));
    EXPECT_EQ(m_sheet->UsbPage().GetTipItem(), -1);

    // Below the last item: no tip, once the press has reached the tree.
    int presses = 0;
    auto counting = [&](wxMouseEvent& event) {
        ++presses;
        event.Skip();
    };
    tree->Bind(wxEVT_RIGHT_DOWN, counting);
    const wxSize size = tree->GetClientSize();
    mouse.MouseMove(tree->ClientToScreen(wxPoint(size.x / 2, size.y - 5)));
    settle(100);
    mouse.MouseDown(wxMOUSE_BTN_RIGHT);
    EXPECT_TRUE(settleUntil([&] { return presses == 1; }, 5));
    EXPECT_FALSE(tip->IsShown());
    mouse.MouseUp(wxMOUSE_BTN_RIGHT);
    settle(100);
    EXPECT_TRUE(tree->Unbind(wxEVT_RIGHT_DOWN, counting));
    sheetView.Hide();
    m_sheet->GetPage(1).Close(IDCANCEL);
}

}  // namespace

namespace {

// The dialog bar's Start/Stop button, drawn by the tool itself.
ostrel::views::ColourButtonView* StartStopButton(wxWindow& root) {
    if (auto* button = dynamic_cast<ostrel::views::ColourButtonView*>(&root)) return button;
    for (wxWindow* child : root.GetChildren()) {
        if (auto* button = StartStopButton(*child)) return button;
    }
    return nullptr;
}

// "Scan devices" binds the world's chips, a click on Start runs the update, and every panel's bar
// turns the exact green of a completed list with "Operations Complete"; the button shows Stop
// (red) until a second click ends the run.
class StartClickRun : public WindowsRun, public testing::WithParamInterface<std::pair<const wchar_t*, int>> {};

TEST_P(StartClickRun, RunsTheUpdateToGreenBars) {
    const auto [worldText, chips] = GetParam();
    Open(worldText);
    ostrel::views::MainFrameView& view = Show();
    constexpr unsigned barGreen = 0x4ED90B;    // RGB 78, 217, 11
    constexpr unsigned startGreen = 0x00C800;  // the Start face, green 200
    constexpr unsigned stopRed = 0xC80000;     // the Stop face, red 200
    auto* scan = dynamic_cast<wxButton*>(wxWindow::FindWindowByLabel("Scan devices", &view));
    ASSERT_NE(scan, nullptr);
    Click(*scan, wxPoint(scan->GetSize().x / 2, scan->GetSize().y / 2));
    ASSERT_TRUE(settleUntil([&] { return BoundPanels() == chips; }, 20));
    const std::string pictures = "ostrel-" + std::to_string(chips) + "-chips";
    auto ready = SnapshotShowing(pictures + "-ready.png", [&](const platform::gdi::PngImage& picture) {
        return countColour(picture, startGreen) > 2000 && countColour(picture, barGreen) == 0;
    });
    EXPECT_GT(countColour(ready, startGreen), 2000);
    EXPECT_EQ(countColour(ready, barGreen), 0);

    auto* start = StartStopButton(view);
    ASSERT_NE(start, nullptr);
    Click(*start, wxPoint(start->GetSize().x / 2, start->GetSize().y / 2));
    for (int i = 0; i < chips; ++i) {
        const auto& panel = *m_frame->Panels()[static_cast<std::size_t>(i)];
        EXPECT_TRUE(settleUntil([&] { return panel.GetView().mainColor == CPortMgrDlg::green; }, 60))
            << "panel " << i << " status: " << wxString(panel.GetView().status)
            << " result: " << wxString(panel.GetView().result);
        EXPECT_EQ(panel.GetView().result, L"Operations Complete") << "panel " << i;
    }
    const auto done = SnapshotShowing(pictures + "-complete.png", [&](const platform::gdi::PngImage& picture) {
        return countColour(picture, barGreen) > 500 * chips && countColour(picture, stopRed) > 2000;
    });
    EXPECT_GT(countColour(done, barGreen), 500 * chips);  // the panels' main bars, full
    EXPECT_GT(countColour(done, stopRed), 2000);
    // Each panel posts its result to the main window, which counts it when the post is served.
    EXPECT_TRUE(settleUntil(
        [&] { return m_frame->DialogBar().GetText(CQsDialogBar::IDC_SUCCESSES) == std::to_wstring(chips); }, 20))
        << "successes: " << wxString(m_frame->DialogBar().GetText(CQsDialogBar::IDC_SUCCESSES));
    EXPECT_EQ(m_frame->DialogBar().GetText(CQsDialogBar::IDC_FAILURES), L"0");

    Click(*start, wxPoint(start->GetSize().x / 2, start->GetSize().y / 2));
    // Stopped: the button offers Start again.
    EXPECT_TRUE(settleUntil([&] { return m_frame->DialogBar().Button().GetWindowText() == L"Start"; }, 20));
    const auto stopped = SnapshotShowing(pictures + "-stopped.png", [&](const platform::gdi::PngImage& picture) {
        return countColour(picture, startGreen) > 2000;
    });
    EXPECT_GT(countColour(stopped, startGreen), 2000);
}

// One chip on a hub of one port, and the default world's four chips at once.
INSTANTIATE_TEST_SUITE_P(Worlds, StartClickRun,
                         testing::Values(std::pair<const wchar_t*, int>{
                                             L"[world]\ntimings=fast\n[hub1]\nports=1\n[port1.1]\nmodel=rom-bulk\nchip=8\n", 1},
                                         std::pair<const wchar_t*, int>{L"", 4}));

}  // namespace

namespace {

// The message box on the screen, or null.
wxDialog* MessageBoxShown() {
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog && dialog->IsModal() && dialog->GetTitle() == "Ostrel") return dialog;
    }
    return nullptr;
}

// The text a dialog shows, from its static texts.
std::string DialogText(wxWindow& window) {
    std::string text;
    for (wxWindow* child : window.GetChildren()) {
        if (dynamic_cast<wxStaticText*>(child)) text += child->GetLabel().ToStdString();
        text += DialogText(*child);
    }
    return text;
}

// A run is going (its chip is gone, so its panel waits for one): the close box shows the refusal
// and the window stays; File/Exit is not offered. Stopped, File/Exit closes the window.
TEST_F(WindowsRun, ClosingIsRefusedWhileOperating) {
    Open(L"[world]\ntimings=fast\n[hub1]\nports=1\n[port1.1]\nmodel=rom-bulk\nchip=8\n");
    ostrel::views::MainFrameView& view = Show();
    m_frame->OnCommand(ostrel::ID_SCAN_DEVICES);
    ASSERT_TRUE(settleUntil([&] { return BoundPanels() == 1; }, 20));
    m_world->unplug(1, 1);
    ASSERT_TRUE(settleUntil([&] { return m_frame->Panels().front()->GetView().status != L"ROM Boot Loader"; }, 10));
    auto* start = StartStopButton(view);
    ASSERT_NE(start, nullptr);
    Click(*start, wxPoint(start->GetSize().x / 2, start->GetSize().y / 2));
    ASSERT_TRUE(settleUntil([&] { return m_frame->DialogBar().Button().GetWindowText() == L"Stop"; }, 10));
    ASSERT_TRUE(settleUntil([&] { return m_frame->Panels().front()->GetPanelState() == CPortMgrDlg::stateOperating; }, 10));

    const std::string refusal =
        "Please press <Stop> and allow all operations to finish before exiting the program.";
    int answered = 0;
    auto answerTheRefusal = [&](const char* picture) {
        wxTheApp->CallAfter([&, picture] {
            ASSERT_TRUE(settleUntil([] { return MessageBoxShown() != nullptr; }, 10));
            wxDialog& box = *MessageBoxShown();
            EXPECT_EQ(DialogText(box), refusal);
            if (picture) Snapshot(picture);
            wxWindow* ok = box.FindWindow(wxID_OK);
            ASSERT_NE(ok, nullptr);
            Click(*ok, wxPoint(ok->GetSize().x / 2, ok->GetSize().y / 2));
            ++answered;
        });
    };
    // The close box.
    answerTheRefusal("ostrel-close-refused.png");
    view.Close();
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(MessageBoxShown(), nullptr);
    EXPECT_TRUE(m_frame->GetSafeHwnd() && view.IsShown());
    // File/Exit is not offered while the run goes.
    EXPECT_FALSE(view.GetMenuBar()->IsEnabled(wxID_EXIT));
    wxCommandEvent exit(wxEVT_MENU, wxID_EXIT);
    view.GetEventHandler()->ProcessEvent(exit);
    EXPECT_TRUE(m_frame->GetSafeHwnd() && view.IsShown());

    // Stopped, the same command closes the window.
    Click(*start, wxPoint(start->GetSize().x / 2, start->GetSize().y / 2));
    ASSERT_TRUE(settleUntil([&] { return m_frame->DialogBar().Button().GetWindowText() == L"Start"; }, 20));
    view.GetEventHandler()->ProcessEvent(exit);
    EXPECT_TRUE(settleUntil([&] { return !m_frame->GetSafeHwnd(); }, 5));
    EXPECT_EQ(WindowsEnvironment::s_host->Frame(), nullptr);
}

}  // namespace

namespace {

// Show puts the whole window on the screen: every panel, the dialog bar with Start and "Scan
// devices"; a stored position that would leave part of it off the screen (kept on a larger
// screen, say) is moved just enough.
TEST_F(WindowsRun, ShowPutsTheWholeWindowOnTheScreen) {
    const wxRect screen(0, 0, WindowsEnvironment::screenWidth, WindowsEnvironment::screenHeight);
    for (const wchar_t* stored : {L"", L"0030 0200 0600 0500", L"0800 0500 1810 0900"}) {
        SCOPED_TRACE(wxString(stored));
        platform::desktop::appSettings().writeString(L"Window size", L"Rect", stored);
        Open();
        // The chips' ports bound, Start shows its green face.
        m_frame->OnCommand(ostrel::ID_SCAN_DEVICES);
        ostrel::views::MainFrameView& view = Show();
        settle();
        const wxRect window = view.GetScreenRect();
        EXPECT_TRUE(screen.Contains(window))
            << window.x << "," << window.y << " " << window.width << "x" << window.height;
        if (std::wstring(stored).rfind(L"0030", 0) == 0) {
            EXPECT_EQ(window.GetPosition(), wxPoint(30, 200));  // it fits: where it was kept
        }
        // The whole Start button.
        const auto picture = SnapshotShowing("ostrel-show-placed.png", [](const platform::gdi::PngImage& shown) {
            return countColour(shown, 0x00C800) > 8000;
        });
        EXPECT_GT(countColour(picture, 0x00C800), 8000);
        m_frame->DestroyWindow();
        settle(200);
        m_frame.reset();
        m_sheet.reset();
        UnregisterClassW(L"CQsOstrelAppClass", nullptr);
        m_classRegistered = false;
        m_manager.reset();
        m_backend.reset();
    }
}

}  // namespace

namespace {

// Sixteen panels, the most the tool shows, fit a screen of 1024 rows with the dialog bar and the
// status line, where profile problems are told.
TEST_F(WindowsRun, SixteenPanelsFitTheScreenWithTheStatusLine) {
    platform::desktop::appSettings().writeInt(L"Options", L"MaxUSBPorts", 16);
    Open();
    ASSERT_EQ(m_frame->Panels().size(), 16u);
    ostrel::views::MainFrameView& view = Show();
    settle();
    const wxRect screen(0, 0, WindowsEnvironment::screenWidth, WindowsEnvironment::screenHeight);
    const wxRect window = view.GetScreenRect();
    EXPECT_TRUE(screen.Contains(window)) << window.x << "," << window.y << " " << window.width << "x" << window.height;
    ASSERT_NE(view.GetStatusBar(), nullptr);
    EXPECT_TRUE(screen.Contains(view.GetStatusBar()->GetScreenRect()));
    // For a person to look at: the Start button's face has come.
    SnapshotShowing("ostrel-16-panels.png",
                    [](const platform::gdi::PngImage& shown) { return countColour(shown, 0x00C800) > 8000; });
}

// A profile that cannot run says why on the status line, whole: the line's text pane takes the
// window's width beside the three key-lock indicators.
TEST_F(WindowsRun, TheStatusLineShowsAProfileProblemWhole) {
    fs::remove(m_dir.path() / "Profiles" / "SimUpdate" / "player.ini");
    Open();
    ostrel::views::MainFrameView& view = Show();
    wxStatusBar* bar = view.GetStatusBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(settleUntil([&] { return bar->GetStatusText(0).Contains("player.ini"); }, 20));
    const wxString text = bar->GetStatusText(0);
    ASSERT_TRUE(text.Contains("player.ini")) << text;
    wxRect pane;
    ASSERT_TRUE(bar->GetFieldRect(0, pane));
    EXPECT_GE(pane.width, bar->GetTextExtent(text).x) << text;
    // Start cannot be pressed, and still says what it is: its label is drawn greyed.
    auto* start = StartStopButton(view);
    ASSERT_NE(start, nullptr);
    EXPECT_FALSE(m_frame->DialogBar().Button().IsWindowEnabled());
    const wxRect face = start->GetScreenRect();
    auto greyText = [&](const platform::gdi::PngImage& picture) {
        int count = 0;
        for (int y = face.GetTop(); y <= face.GetBottom(); ++y) {
            for (int x = face.GetLeft(); x <= face.GetRight(); ++x) {
                const auto pixel = picture.pixels[static_cast<std::size_t>(y * picture.width + x)] & 0xFFFFFFu;
                count += pixel == CQsColorBtn::grayText;
            }
        }
        return count;
    };
    const auto picture = SnapshotShowing("ostrel-profile-problem.png",
                                         [&](const platform::gdi::PngImage& shown) { return greyText(shown) > 20; });
    EXPECT_GT(greyText(picture), 20);
}

// The status line's text as the window shows it.
std::wstring StatusLine(ostrel::views::MainFrameView& view) {
    wxStatusBar* bar = view.GetStatusBar();
    return bar ? bar->GetStatusText(0).ToStdWstring() : std::wstring();
}

// A profile chosen in the dialog bar that cannot run greys Start, and the status line says why in
// the very words standard output gives when Start is refused for it; choosing a sound one again
// says "Ready".
TEST_F(WindowsRun, AChosenProfileThatCannotRunSaysWhyOnTheStatusLine) {
    const fs::path profiles = m_dir.path() / "Profiles";
    fs::copy(profiles / "SimUpdate", profiles / "NoVersion", fs::copy_options::recursive);
    std::ofstream(profiles / "NoVersion" / "player.ini", std::ios::binary)
        << "[PROFILE]\r\nPLAYER=NoVersion\r\n[OPERATIONS]\r\nUTP_UPDATE=OsUpdate,30,1\r\n";
    fs::create_directories(profiles / "NoIni");
    Open();
    ostrel::views::MainFrameView& view = Show();
    m_frame->OnCommand(ostrel::ID_SCAN_DEVICES);
    ASSERT_TRUE(settleUntil([&] { return BoundPanels() == 4; }, 20));
    ASSERT_TRUE(settleUntil([&] { return StatusLine(view) == L"Ready"; }, 20)) << StatusLine(view);
    auto* choice = dynamic_cast<wxChoice*>(view.FindWindow(CQsDialogBar::IDC_PROFILE_COMBO));
    ASSERT_NE(choice, nullptr);
    const auto choose = [&](const wxString& name) {
        const int index = choice->FindString(name);
        ASSERT_NE(index, wxNOT_FOUND) << name;
        // As the user's choice comes: the selection, then its event.
        choice->SetSelection(index);
        wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
        event.SetEventObject(choice);
        event.SetInt(index);
        event.SetString(name);
        choice->ProcessWindowEvent(event);
        settle();
    };
    const struct {
        const char* profile;
        const char* fault;  // the end of the reason
        const char* picture;
    } cases[] = {
        {"NoVersion", "NoVersion/player.ini has no VERSION under [PROFILE].", "/tmp/tool_chosen_no_version.png"},
        {"NoIni", "NoIni/player.ini file is not present.", "/tmp/tool_chosen_no_ini.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        choose(c.profile);
        EXPECT_FALSE(m_frame->DialogBar().Button().IsWindowEnabled());
        const wxString said = StatusLine(view);
        EXPECT_TRUE(said.EndsWith(c.fault)) << said;
        // The same words a refused Start gives on standard output.
        ostrel::StandardOutputCapture output;
        m_frame->PostMessage(ostrel::WM_STDIN_COMMAND, CMainFrame::stdinStart, 0);
        settle();
        EXPECT_NE(output.Text().find("#" + platform::kernel::toUtf8(said.ToStdWstring()) + "\r\n"), std::string::npos)
            << output.Text() << "\nstatus line: " << said;
        EXPECT_EQ(StatusLine(view), said.ToStdWstring());
        windowsteps::snapshot(*WindowsEnvironment::s_display, c.picture);
        choose("SimUpdate");
        EXPECT_EQ(StatusLine(view), L"Ready");
        EXPECT_TRUE(m_frame->DialogBar().Button().IsWindowEnabled());
    }
}

// The profile used last is gone and no other is left: a Start from standard input is refused,
// and the status line says why as standard output does.
TEST_F(WindowsRun, AStartRefusedForAProfileThatIsGoneSaysWhyOnTheStatusLine) {
    fs::remove_all(m_dir.path() / "Profiles");
    fs::create_directories(m_dir.path() / "Profiles");
    Open();
    ostrel::views::MainFrameView& view = Show();
    ASSERT_TRUE(settleUntil([&] { return wxString(StatusLine(view)).Contains("nor is any other profile."); }, 20))
        << StatusLine(view);
    ostrel::StandardOutputCapture output;
    m_frame->PostMessage(ostrel::WM_STDIN_COMMAND, CMainFrame::stdinStart, 0);
    settle();
    const std::string refused = "Profile error: Please create or select a player profile.";
    ASSERT_EQ(output.Text(), "#" + refused + "\r\n");
    EXPECT_EQ(StatusLine(view), platform::kernel::fromUtf8(refused));
    windowsteps::snapshot(*WindowsEnvironment::s_display, "/tmp/tool_start_refused_profile_gone.png");
}

}  // namespace

namespace {

// The control of its kind, among the window's, whose text (as `textOf` reads it) is `text`, or
// null.
template <class Control, class TextOf>
Control* ControlShowing(wxWindow& root, const std::wstring& text, TextOf textOf) {
    for (wxWindow* child : root.GetChildren()) {
        auto* control = dynamic_cast<Control*>(child);
        if (control && textOf(*control).ToStdWstring() == text) return control;
        if (auto* found = ControlShowing<Control>(*child, text, textOf)) return found;
    }
    return nullptr;
}

// The text control that shows `text`, or null.
wxTextCtrl* TextShowing(wxWindow& root, const std::wstring& text) {
    return ControlShowing<wxTextCtrl>(root, text, [](const wxTextCtrl& control) { return control.GetValue(); });
}

// The static text whose label is `text`, or null.
wxStaticText* LabelShowing(wxWindow& root, const std::wstring& text) {
    return ControlShowing<wxStaticText>(root, text, [](const wxStaticText& label) { return label.GetLabel(); });
}

// A chip whose updater refuses the erase: its panel turns red and shows the whole reason, wrapped
// in its result field, every character of it inside the field.
TEST_F(WindowsRun, AFailedPanelShowsItsWholeReason) {
    ASSERT_TRUE(StartARun(L"[world]\ntimings=fast\n[hub1]\nports=2\n[port1.1]\nmodel=rom-bulk\nchip=8\n"
                          L"faults=exit=erase:-5\n[port1.2]\nmodel=rom-bulk\nchip=8\n",
                          2));
    ostrel::views::MainFrameView& view = *WindowsEnvironment::s_host->Frame();
    const CPortMgrDlg& failed = *m_frame->Panels()[0];
    const CPortMgrDlg& passed = *m_frame->Panels()[1];
    ASSERT_TRUE(settleUntil([&] { return failed.GetView().mainColor == CPortMgrDlg::red; }, 60));
    ASSERT_TRUE(settleUntil([&] { return passed.GetView().mainColor == CPortMgrDlg::green; }, 60));
    const std::wstring reason = failed.GetView().result;
    ASSERT_NE(reason.find(L"the step \"Erasing\" failed: The device ended the command with result -5."), std::wstring::npos)
        << platform::kernel::toUtf8(reason);
    // The panel's view shows the reason once the model's change has come round.
    ASSERT_TRUE(settleUntil([&] { return TextShowing(view, reason) != nullptr; }, 20));
    wxTextCtrl* field = TextShowing(view, reason);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->IsMultiLine());
    // The last character lies inside the field: nothing of the reason is cut off.
    const wxPoint end = field->PositionToCoords(field->GetLastPosition());
    const wxSize inside = field->GetClientSize();
    EXPECT_NE(end, wxDefaultPosition);
    EXPECT_LT(end.x, inside.x);
    EXPECT_LT(end.y + field->GetCharHeight(), inside.y + 2) << "field " << inside.y << " high";
    constexpr unsigned barRed = 0xFF0000;
    const auto picture = SnapshotShowing("ostrel-failed-panel.png", [](const platform::gdi::PngImage& shown) {
        return countColour(shown, barRed) > 500;
    });
    EXPECT_GT(countColour(picture, barRed), 500);
}

}  // namespace

namespace {

// While a list runs, the panel's status line names it whole: the text has room in the line. The
// list here waits for a finished device that never comes, with its name on show.
TEST_F(WindowsRun, ThePanelsStatusLineShowsTheListWhole) {
    std::ofstream(m_dir.path() / "Profiles" / "SimUpdate" / "OsUpdate" / "ucl.xml")
        << "<UCL><CFG><STATE name=\"BootStrap\" dev=\"ROM\"/><STATE name=\"Finished\" dev=\"DONE\"/>"
           "<DEV name=\"ROM\" vid=\"1234\" pid=\"0108\"/><DEV name=\"DONE\" vid=\"1235\" pid=\"0001\"/></CFG>"
           "<LIST name=\"Update\" desc=\"Updating the simulated chip\">"
           "<CMD type=\"find\" body=\"Finished\" timeout=\"1000\">Waiting for good</CMD></LIST></UCL>";
    ASSERT_TRUE(StartARun(L"[world]\ntimings=fast\n[hub1]\nports=1\n[port1.1]\nmodel=rom-bulk\nchip=8\n", 1));
    ostrel::views::MainFrameView& view = *WindowsEnvironment::s_host->Frame();
    const std::wstring list = L"Updating the simulated chip";
    const CPortMgrDlg& panel = *m_frame->Panels()[0];
    ASSERT_TRUE(settleUntil([&] { return panel.GetView().status == list && LabelShowing(view, list) != nullptr; }, 30))
        << "status: " << wxString(panel.GetView().status) << " result: " << wxString(panel.GetView().result);
    wxStaticText* status = LabelShowing(view, list);
    ASSERT_NE(status, nullptr);
    const wxSize text = status->GetTextExtent(list);
    EXPECT_LE(text.x, status->GetClientSize().x) << "the line is " << status->GetClientSize().x << " wide";
    EXPECT_LE(text.y, status->GetClientSize().y) << "the line is " << status->GetClientSize().y << " high";
    SnapshotShowing("ostrel-panel-status.png", [](const platform::gdi::PngImage&) { return true; });
}

}  // namespace
