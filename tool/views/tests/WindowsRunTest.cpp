// The tool's windows driven as a user drives them, on an X server of the test's own, over the
// real device manager and the default simulated world (four chips): Show, the "Scan devices"
// button binding the four chips' ports to the panels, the USB-port page
// giving a port to a panel by a click on its state image. Each picture is saved as PNG in the test's folder.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/treectrl.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "platform/desktop/AppSettings.h"
#include "platform/desktop/DeviceBackend.h"
#include "platform/desktop/MemoryAppSettings.h"
#include "platform/desktop/MessageBox.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/Clock.h"
#include "sim/usb/UsbWorld.h"
#include "sim/usb/WorldFile.h"
#include "testsupport/TempDir.h"
#include "testsupport/XvfbDisplay.h"
#include "tool/app/CConfigMgrSheet.h"
#include "tool/app/CMainFrame.h"
#include "tool/app/CPortMgrDlg.h"
#include "tool/app/CQsDialogBar.h"
#include "tool/app/OstrelMessages.h"
#include "tool/views/ConfigSheetView.h"
#include "tool/views/DialogBarView.h"
#include "tool/views/MainFrameView.h"
#include "tool/views/WxViewHost.h"
#include "tool/devices/DeviceManager.h"
#include "tool/views/tests/WindowSteps.h"

namespace {

namespace fs = std::filesystem;
using testsupport::countColour;

using windowsteps::settle;
using windowsteps::settleUntil;

// Pictures go to the folder the test started in (it works in a folder of its own).
fs::path g_pictures;

platform::gdi::PngImage snapshot(const testsupport::XvfbDisplay& x, const std::string& name) {
    return windowsteps::snapshot(x, (g_pictures / name).string());
}

TEST(Windows, AUserScansAndGivesAPortToAPanel) {
    testsupport::XvfbDisplay x(1100, 720);
    ASSERT_TRUE(x.running()) << "Xvfb did not start";
    setenv("DISPLAY", x.name().c_str(), 1);
    testsupport::TempDir dir;
    fs::copy(fs::path(OSTREL_PROFILES), dir.path() / "Profiles", fs::copy_options::recursive);
    const fs::path previousCwd = fs::current_path();
    g_pictures = previousCwd;
    fs::current_path(dir.path());
    platform::files::ProgramFolderScope program(dir.path());
    platform::desktop::AppSettingsScope settings(std::make_unique<platform::desktop::MemoryAppSettings>());
    settings.settings().writeString(L"Player Profile", L"Player Description", L"SimUpdate");
    // The tool's waits are shortened, but stay well above the simulated chips' fast delays.
    platform::kernel::setSleepScale(0.2);
    auto world = std::make_shared<sim::usb::UsbWorld>(sim::usb::UsbTimings::fast());
    ASSERT_EQ(sim::usb::buildWorld(*world, sim::usb::defaultWorld()), "");
    world->settle(std::chrono::seconds(5));
    {
        platform::desktop::DeviceBackendScope backend(world);
        DeviceManager manager;
        ASSERT_EQ(manager.Open(), 0u);
        auto hostOwned = std::make_unique<ostrel::views::WxViewHost>();
        auto* host = hostOwned.get();
        ostrel::installViewHost(std::move(hostOwned));
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &CWnd::AfxWndProc;
        windowClass.lpszClassName = L"CQsOstrelAppClass";
        RegisterClassW(&windowClass);
        {
            CConfigMgrSheet sheet(L"Ostrel - Configuration");
            sheet.LoadProfiles();
            CMainFrame frame;
            ASSERT_TRUE(frame.LoadFrame(&sheet, L"1.0.0.0", nullptr, nullptr));
            // "Show"
            CMainFrame::SetWindowVisible(true);
            frame.ActivateFrame(CMainFrame::swShow);
            settle();
            ostrel::views::MainFrameView* view = host->Frame();
            ASSERT_NE(view, nullptr);
            ASSERT_TRUE(view->IsShown());

            auto* scan = dynamic_cast<wxButton*>(wxWindow::FindWindowByLabel("Scan devices", view));
            ASSERT_NE(scan, nullptr);
            wxCommandEvent pressed(wxEVT_BUTTON, scan->GetId());
            pressed.SetEventObject(scan);
            scan->GetEventHandler()->ProcessEvent(pressed);
            ASSERT_TRUE(settleUntil([&] {
                int bound = 0;
                for (const auto& panel : frame.Panels()) bound += panel->HasPort();
                return bound == 4;
            }, 20));
            settle();
            snapshot(x, "ostrel-scanned.png");

            {
                // The USB-port page: panel D's port unchecked and checked again by clicks.
                sheet.ActivatePage(1);
                ostrel::views::ConfigSheetView sheetView(sheet);
                sheetView.Show();
                settle();
                auto* tree = dynamic_cast<wxTreeCtrl*>(sheetView.FindWindow(CConfigUSBPortPage::IDC_TREE));
                ASSERT_NE(tree, nullptr);
                const auto& page = sheet.UsbPage();
                ASSERT_EQ(page.GetSelectedCount(), 4);
                auto itemOf = [&](const std::wstring& prefix) {
                    wxTreeItemId found;
                    std::function<void(wxTreeItemId)> walk = [&](wxTreeItemId id) {
                        if (wxString(tree->GetItemText(id)).StartsWith(prefix)) found = id;
                        wxTreeItemIdValue cookie;
                        for (auto child = tree->GetFirstChild(id, cookie); child.IsOk();
                             child = tree->GetNextChild(id, cookie)) {
                            walk(child);
                        }
                    };
                    walk(tree->GetRootItem());
                    return found;
                };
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
                snapshot(x, "ostrel-configuration-usb-ports.png");
                sheetView.Hide();
                sheet.GetPage(1).Close(IDCANCEL);
            }
            frame.DestroyWindow();
            settle(200);
        }
        UnregisterClassW(L"CQsOstrelAppClass", nullptr);
        ostrel::installViewHost(std::make_unique<ostrel::ViewHost>());
    }
    platform::kernel::setSleepScale(1.0);
    fs::current_path(previousCwd);
}

}  // namespace
