// The windows on an X server of the test's own: the main window with its panels and dialog bar,
// the Start/Stop button's colours, a bar's colours, the configuration sheet and the splash. Each
// picture is saved as PNG in the test's folder for a person to look at; the exact colours of the
// bars and the button are probed.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <cstdlib>
#include <functional>

#include "platform/desktop/AppSettings.h"
#include "platform/desktop/MemoryAppSettings.h"
#include "platform/desktop/MessageBox.h"
#include "platform/files/FileSystem.h"
#include "testsupport/TempDir.h"
#include "testsupport/XvfbDisplay.h"
#include "tool/app/CConfigMgrSheet.h"
#include "tool/app/CMainFrame.h"
#include "tool/app/CPortMgrDlg.h"
#include "tool/app/CQsSplashWnd.h"
#include "tool/app/OstrelMessages.h"
#include "tool/app/tests/ProfileFixture.h"
#include "tool/views/ColourBars.h"
#include "tool/views/ConfigSheetView.h"
#include "tool/views/WxViewHost.h"
#include "tool/views/tests/WindowSteps.h"

namespace {

namespace fs = std::filesystem;
using testsupport::countColour;

using windowsteps::settle;
using windowsteps::snapshotShowing;
using Picture = platform::gdi::PngImage;

// A probe of a picture: more than `least` pixels of the colour 0xRRGGBB.
std::function<bool(const Picture&)> moreThan(int least, unsigned rgb) {
    return [=](const Picture& picture) { return countColour(picture, rgb) > least; };
}

TEST(Views, EveryWindowShowsItsModelInExactColours) {
    testsupport::XvfbDisplay x(1040, 640);
    ASSERT_TRUE(x.running()) << "Xvfb did not start";
    setenv("DISPLAY", x.name().c_str(), 1);
    testsupport::TempDir dir;
    profiletest::copyFixtureProfiles(dir.path() / "Profiles");
    platform::files::ProgramFolderScope program(dir.path());
    platform::desktop::AppSettingsScope settings(std::make_unique<platform::desktop::MemoryAppSettings>());
    settings.settings().writeString(L"Player Profile", L"Player Description", L"SimUpdate");
    ostrel::installViewHost(std::make_unique<ostrel::views::WxViewHost>());

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &CWnd::AfxWndProc;
    windowClass.lpszClassName = L"CQsOstrelAppClass";
    RegisterClassW(&windowClass);
    {
        CConfigMgrSheet sheet(L"Ostrel - Configuration");
        sheet.LoadProfiles();
        CMainFrame frame;
        ASSERT_TRUE(frame.LoadFrame(&sheet, L"1.0.0.0", nullptr, nullptr));
        // No world stands behind these windows: a port counts as bound, so that Start runs.
        sheet.SetPortsBoundQuery([] { return true; });
        frame.ShowProfileState();
        CMainFrame::SetWindowVisible(true);
        frame.ActivateFrame(CMainFrame::swShow);
        // The Start button's green 200 face.
        auto ready = snapshotShowing(x, "ostrel-main-window.png", moreThan(2000, 0x00C800));
        EXPECT_GT(countColour(ready, 0x00C800), 2000);

        frame.OnCommand(ostrel::ID_START_STOP);
        // Stop: red 200, and no green face left.
        auto running = snapshotShowing(x, "ostrel-running.png", [](const Picture& picture) {
            return countColour(picture, 0xC80000) > 2000 && countColour(picture, 0x00C800) == 0;
        });
        EXPECT_GT(countColour(running, 0xC80000), 2000);
        EXPECT_EQ(countColour(running, 0x00C800), 0);

        {
            ostrel::views::ConfigSheetView view(sheet);
            sheet.ActivatePage(0);
            view.Show();
            // For a person to look at: once the sheet has come over the main window.
            snapshotShowing(x, "ostrel-configuration-profiles.png",
                            [&](const Picture& picture) { return picture.pixels != running.pixels; });
            view.Hide();
            for (int i = 0; i < CConfigMgrSheet::pageCount; ++i) sheet.GetPage(i).Close(IDCANCEL);
        }

        ASSERT_TRUE(CQsSplashWnd::ShowSplash(5000, CQsSplashWnd::pictureId, L"Kestra Ostrel",
                                             L"Version resource not found", L"All rights reserved.", &frame));
        auto splash = snapshotShowing(x, "ostrel-about.png", moreThan(300, 0xFF3020));
        EXPECT_GT(countColour(splash, 0xFF3020), 300);  // the picture's beam
        frame.DestroyWindow();
        settle(200);
    }
    {
        // The panels' bars in their three colours.
        auto* window = new wxFrame(nullptr, wxID_ANY, "bars", wxPoint(0, 0));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        for (COLORREF colour : {CPortMgrDlg::blue, CPortMgrDlg::green, CPortMgrDlg::red}) {
            auto* bar = new ostrel::views::ProgressBarView(window, wxSize(200, 20));
            bar->Set(10, 10, colour);
            sizer->Add(bar, 0, wxALL, 4);
        }
        window->SetSizerAndFit(sizer);
        window->Show();
        auto bars = snapshotShowing(x, "ostrel-bars.png", [](const Picture& picture) {
            return countColour(picture, 0x096ACC) > 3000 && countColour(picture, 0x4ED90B) > 3000 &&
                   countColour(picture, 0xFF0000) > 3000;
        });
        EXPECT_GT(countColour(bars, 0x096ACC), 3000);
        EXPECT_GT(countColour(bars, 0x4ED90B), 3000);
        EXPECT_GT(countColour(bars, 0xFF0000), 3000);
        window->Destroy();
        settle(100);
    }
    UnregisterClassW(L"CQsOstrelAppClass", nullptr);
    ostrel::installViewHost(std::make_unique<ostrel::ViewHost>());
}

}  // namespace
