// The main frame on the test's thread as the user-interface thread runs it: a run from Start to
// idle with its event log, log lines from other threads, and the configuration sheet's OK and
// Cancel with and without a pending refresh.

#include <gtest/gtest.h>

#include <cwchar>
#include <fstream>
#include <functional>
#include <limits>

#include "platform/desktop/Bstr.h"
#include "platform/desktop/FileAppSettings.h"
#include "platform/desktop/MessageBox.h"
#include "platform/kernel/Clock.h"
#include "tool/app/CConfigMgrSheet.h"
#include "tool/app/CMainFrame.h"
#include "tool/app/OstrelMessages.h"
#include "tool/app/StandardOutput.h"
#include "tool/app/ViewHost.h"
#include "tool/app/tests/OperationFixture.h"
#include "tool/app/tests/ProfileFixture.h"
#include "platform/desktop/DeviceBackend.h"
#include "sim/usb/RomModels.h"
#include "sim/usb/UsbWorld.h"
#include "tool/devices/DeviceManager.h"
#include "tool/devices/UsbHubMgr.h"

namespace {

namespace fs = std::filesystem;

void pump() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
    }
}

// Answers the sheet as a user would, after doing what the test asks on its pages.
class ScriptedSheet : public ostrel::ViewHost {
public:
    std::function<int(CConfigMgrSheet&)> answer = [](CConfigMgrSheet&) { return IDCANCEL; };
    int ShowSheetModal(CConfigMgrSheet& sheet) override { return answer(sheet); }
};

class MainFrame : public ProfileFixture {
protected:
    MainFrame() : m_previousCwd(fs::current_path()) {
        fs::current_path(m_dir.path());
        auto host = std::make_unique<ScriptedSheet>();
        m_host = host.get();
        m_previousHost = ostrel::installViewHost(std::move(host));
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &CWnd::AfxWndProc;
        windowClass.lpszClassName = L"CQsOstrelAppClass";
        RegisterClassW(&windowClass);
        platform::desktop::appSettings().writeString(L"Player Profile", L"Player Description", L"SimUpdate");
        m_sheet.LoadProfiles();
    }
    ~MainFrame() override {
        m_frame.reset();
        UnregisterClassW(L"CQsOstrelAppClass", nullptr);
        ostrel::installViewHost(std::move(m_previousHost));
        fs::current_path(m_previousCwd);
    }

    CMainFrame& frame() {
        if (!m_frame) {
            m_frame = std::make_unique<CMainFrame>();
            EXPECT_TRUE(m_frame->LoadFrame(&m_sheet, L"", nullptr, nullptr));
        }
        return *m_frame;
    }

    // The run's own states and lines, without a panel's operations: Start counts a port as
    // bound although no panel has one.
    CMainFrame& frameWithoutOperations() {
        frame();
        m_sheet.SetPortsBoundQuery([] { return true; });
        m_frame->ShowProfileState();
        return *m_frame;
    }

    std::string logText() const {
        std::ifstream in(m_dir.path() / "ostrel.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path m_previousCwd;
    ScriptedSheet* m_host;
    std::unique_ptr<ostrel::ViewHost> m_previousHost;
    CConfigMgrSheet m_sheet{L"Ostrel - Configuration"};
    std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(MainFrame, FreshSettingsGiveFourPanelsTheStoredProfileAndAnEventLog) {
    EXPECT_EQ(frame().Panels().size(), 4u);
    EXPECT_EQ(frame().Panels()[1]->GetView().title, L"B - Unassigned");
    EXPECT_EQ(frame().DialogBar().CurrentProfileName(), L"SimUpdate");
    // No panel is bound to a port yet: Start has nothing to run.
    EXPECT_FALSE(frame().IsCommandEnabled(ostrel::ID_START_STOP));
    EXPECT_EQ(frame().DialogBar().GetText(CQsDialogBar::IDC_STATUS), L"No USB ports selected");
    ASSERT_NE(frame().EventLogger(), nullptr);
    EXPECT_FALSE(frame().GetPlacement().visible);  // the frame starts hidden
}

// Start with no panel bound to a port would run nothing and leave the run half started: it is
// refused with the reason, as a profile that cannot run is.
TEST_F(MainFrame, StartWithNoPortBoundIsRefusedWithTheReason) {
    ostrel::StandardOutputCapture output;
    frame().SendMessage(ostrel::WM_STDIN_COMMAND, CMainFrame::stdinStart, 0);
    EXPECT_EQ(frame().GetRunState(), CMainFrame::runIdle);
    EXPECT_EQ(frame().GetStatusText(), L"No USB ports selected");
    EXPECT_NE(output.Text().find("#No USB ports selected\r\n"), std::string::npos) << output.Text();
    frame().EventLogger()->Stop();
    EXPECT_NE(logText().find("No USB ports selected"), std::string::npos) << logText();
}

TEST_F(MainFrame, ARunFromStartToIdleIsLoggedInOrder) {
    platform::kernel::ManualClockScope clock;
    frameWithoutOperations().OnCommand(ostrel::ID_START_STOP);
    EXPECT_EQ(frame().GetRunState(), CMainFrame::runRunning);
    EXPECT_FALSE(frame().IsCommandEnabled(ostrel::ID_OPTIONS_CONFIGURATION));
    EXPECT_FALSE(frame().IsCommandEnabled(ostrel::ID_SCAN_DEVICES));
    // Lines from an operation's thread, posted with their system strings.
    frame().PostMessage(ostrel::WM_LOG_NUMBERED_LINE, 1,
                        reinterpret_cast<LPARAM>(SysAllocString(L"Panel A Start processing Update <LIST/>.\r\n")));
    frame().PostMessage(ostrel::WM_OPERATION_RESULT, 1, 60000);
    frame().PostMessage(ostrel::WM_LOG_LINE, 1, reinterpret_cast<LPARAM>(SysAllocString(L"plain line\n")));
    pump();
    frame().OnCommand(ostrel::ID_START_STOP);
    EXPECT_EQ(frame().GetRunState(), CMainFrame::runStopping);
    clock.advance(1000);  // the dialog bar's timer asks for the stop check
    pump();
    EXPECT_EQ(frame().GetRunState(), CMainFrame::runIdle);
    EXPECT_TRUE(frame().IsCommandEnabled(ostrel::ID_OPTIONS_CONFIGURATION));
    frame().EventLogger()->Stop();
    EXPECT_EQ(logText(),
              "\r\nTuesday, March 05, 2013 00:00:00\r\n"
              "1 - Panel A Start processing Update <LIST/>.\r\n"
              "plain line\r\n"
              "\r\nTuesday, March 05, 2013 00:00:01\r\n"
              "**Successful Operations:\t1\r\n**Failed Operations:\t0\r\n"
              "**This run:\t1 successful, 0 failed\r\n");
}

// The summary's counts are the session's; the run's own stand beside them.
TEST_F(MainFrame, TheSummaryGivesTheRunsOwnCountsBesideTheSessions) {
    platform::kernel::ManualClockScope clock;
    frameWithoutOperations();
    for (const WPARAM result : {WPARAM{0}, WPARAM{1}}) {
        frame().OnCommand(ostrel::ID_START_STOP);
        frame().PostMessage(ostrel::WM_OPERATION_RESULT, result, 1000);
        pump();
        frame().OnCommand(ostrel::ID_START_STOP);
        clock.advance(1000);
        pump();
        ASSERT_EQ(frame().GetRunState(), CMainFrame::runIdle);
    }
    frame().EventLogger()->Stop();
    const std::string log = logText();
    EXPECT_NE(log.find("**Successful Operations:\t0\r\n**Failed Operations:\t1\r\n"
                       "**This run:\t0 successful, 1 failed\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("**Successful Operations:\t1\r\n**Failed Operations:\t1\r\n"
                       "**This run:\t1 successful, 0 failed\r\n"),
              std::string::npos)
        << log;
}

TEST_F(MainFrame, AStopThatNoPanelHoldsUpEndsAtTheNextUpdate) {
    platform::kernel::ManualClockScope clock;
    frameWithoutOperations().OnCommand(ostrel::ID_START_STOP);
    frame().OnUpdateStartStop();  // running: nothing to do
    EXPECT_EQ(frame().GetRunState(), CMainFrame::runRunning);
    frame().OnCommand(ostrel::ID_START_STOP);
    EXPECT_EQ(frame().DialogBar().Button().GetWindowText(), L"Stopping...");
    frame().OnUpdateStartStop();
    pump();
    EXPECT_EQ(frame().GetRunState(), CMainFrame::runIdle);
    EXPECT_EQ(frame().DialogBar().Button().GetWindowText(), L"Start");
    EXPECT_TRUE(frame().DialogBar().Button().IsWindowEnabled());
    EXPECT_TRUE(frame().IsCommandEnabled(ostrel::ID_OPTIONS_CONFIGURATION));
    // The run ended with its summary; the bar's timer, asking later, adds nothing.
    clock.advance(1000);
    pump();
    EXPECT_FALSE(frame().DialogBar().IsRunning());
    clock.advance(5000);
    pump();
    frame().EventLogger()->Stop();
    const std::string log = logText();
    EXPECT_EQ(log.find("**Successful"), log.rfind("**Successful"));
    EXPECT_NE(log.find("**Successful Operations:\t0"), std::string::npos);
}

TEST_F(MainFrame, CancelWithoutARefreshKeepsThePanels) {
    const CPortMgrDlg* first = frame().Panels().front().get();
    frame().OnCommand(ostrel::ID_OPTIONS_CONFIGURATION);
    EXPECT_EQ(frame().Panels().front().get(), first);
}

TEST_F(MainFrame, APendingRefreshOrOkBuildsThePanelsAgain) {
    const CPortMgrDlg* first = frame().Panels().front().get();
    m_host->answer = [](CConfigMgrSheet& sheet) {
        sheet.ActivatePage(1);
        sheet.UsbPage().OnMaximumChange(8);
        return IDOK;
    };
    frame().OnCommand(ostrel::ID_OPTIONS_CONFIGURATION);
    EXPECT_EQ(frame().Panels().size(), 8u);
    EXPECT_NE(frame().Panels().front().get(), first);
    EXPECT_EQ(platform::desktop::appSettings().getInt(L"Options", L"Refresh", 7), 0u);

    // Cancel while a refresh is pending (an earlier OK wrote it) rebuilds as well.
    platform::desktop::appSettings().writeInt(L"Options", L"Refresh", 1);
    first = frame().Panels().front().get();
    m_host->answer = [](CConfigMgrSheet&) { return IDCANCEL; };
    frame().OnCommand(ostrel::ID_OPTIONS_CONFIGURATION);
    EXPECT_NE(frame().Panels().front().get(), first);
}

TEST_F(MainFrame, TurningEventLoggingOffEndsTheLogThread) {
    ASSERT_NE(frame().EventLogger(), nullptr);
    m_host->answer = [](CConfigMgrSheet& sheet) {
        sheet.ActivatePage(2);
        sheet.GeneralPage().SetEventLogging(false);
        return IDOK;
    };
    frame().OnCommand(ostrel::ID_OPTIONS_CONFIGURATION);
    EXPECT_EQ(frame().EventLogger(), nullptr);
    // Lines that come now are freed, not written.
    frame().PostMessage(ostrel::WM_LOG_LINE, 1, reinterpret_cast<LPARAM>(SysAllocString(L"lost\n")));
    pump();
    EXPECT_EQ(logText().find("lost"), std::string::npos);
}

// A stored position is where the window goes, its size fitted to the panels; whatever numbers the
// settings file holds, the window's edges are numbers too (the view then brings it on the screen).
TEST_F(MainFrame, AStoredPositionOfAnyNumberPlacesTheWindow) {
    constexpr int most = std::numeric_limits<int>::max();
    constexpr int least = std::numeric_limits<int>::min();
    CMainFrame::SetWindowVisible(true);
    frame().ActivateFrame(CMainFrame::swShow);
    const RECT fitted = frame().GetPlacement().normal;
    const int width = fitted.right - fitted.left;
    const int height = fitted.bottom - fitted.top;
    const struct {
        const wchar_t* stored;
        int left;
        int top;
    } cases[] = {{L"0100 0200 0300 0400", 100, 200},
                 {L"-50 -60", -50, -60},
                 {L"2147483647 -2147483648 0 0", most - width, least},
                 {L"99999999999 -99999999999", most - width, least},
                 {L"5 2147483600", 5, most - height}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored, c.stored + std::wcslen(c.stored)));
        platform::desktop::appSettings().writeString(L"Window size", L"Rect", c.stored);
        frame().ActivateFrame(CMainFrame::swShow);
        const RECT placed = frame().GetPlacement().normal;
        EXPECT_EQ(placed.left, c.left);
        EXPECT_EQ(placed.top, c.top);
        EXPECT_EQ(placed.right - placed.left, width);
        EXPECT_EQ(placed.bottom - placed.top, height);
    }
    CMainFrame::SetWindowVisible(false);
}

TEST_F(MainFrame, ClosingWhileIdleSavesThePlacementAndEnds) {
    frame().SendMessage(WM_CLOSE);
    EXPECT_EQ(frame().GetSafeHwnd(), nullptr);
    EXPECT_EQ(platform::desktop::appSettings().getString(L"Window size", L"Rect", L""), L"0000 0000 0000 0000");  // never shown
    MSG quit{};
    EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// A command list that cannot run (cut short, or with a state naming no device) is told when the
// profile is loaded and at every Start: on standard output, in the event log and on the status
// line, naming the file. Alone in the profile it leaves Start refused; beside a sound operation,
// Start runs only that one.
// A player.ini the tool cannot take is named with its file and what is wrong with it on the
// status line, on standard output and in the log; the dialog bar says "Invalid Player Profile".
TEST_F(MainFrame, AnInvalidPlayerProfileIsNamedWithItsFault) {
    const struct {
        const char* name;
        std::string ini;
        std::string fault;
    } cases[] = {
        {"random bytes", "\x9c\x01\xffgarbage\n[PRO", " has no VERSION under [PROFILE]."},
        {"bytes with 0x00, as UTF-16 without its mark", std::string("\x9c\x01\x00\xffgarbage\n[PRO", 16),
         " holds 0x00 bytes, as UTF-16 without its byte-order mark does: save it in UTF-8, Windows-1252 or UTF-16 "
         "with its mark."},
        {"an old version", "[PROFILE]\r\nVERSION=1\r\nPLAYER=SimUpdate\r\n",
         " has VERSION=1 under [PROFILE]: the tool reads version 2 and above."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_frame.reset();
        std::ofstream(profiles() / "SimUpdate" / "player.ini", std::ios::binary) << c.ini;
        m_sheet.LoadProfiles();
        ostrel::StandardOutputCapture output;
        const std::string named =
            "Invalid Player Profile: " + platform::kernel::toUtf8(shown("SimUpdate/player.ini")) + c.fault;
        EXPECT_EQ(platform::kernel::toUtf8(frame().GetStatusText()), named);
        EXPECT_EQ(frame().DialogBar().GetText(CQsDialogBar::IDC_STATUS), L"Invalid Player Profile");
        EXPECT_EQ(output.Text(), "#" + named + "\r\n");
        frame().EventLogger()->Stop();
        EXPECT_NE(logText().find(named), std::string::npos) << logText();
    }
}

// The profile used last is gone: the start says so on the status line, on standard output and in
// the log, with the profile the tool took instead, or that there is none.
TEST_F(MainFrame, AProfileUsedLastThatIsGoneIsNamedWithTheOneTakenInstead) {
    const std::wstring gone = L"\u041B\u0438\u043D\u0438\u044F3";
    const std::wstring said = L"The profile \"" + gone + L"\" used last is not in " +
                              platform::kernel::fromUtf8(profiles().string()) + L" any more";
    const fs::path folder = profiles() / platform::kernel::toUtf8(gone);
    for (const bool profilesLeft : {true, false}) {
        SCOPED_TRACE(profilesLeft ? "another profile is there" : "no profile is left");
        m_frame.reset();
        fs::copy(profiles() / "SimUpdate", folder, fs::copy_options::recursive);
        m_sheet.LoadProfiles();
        m_sheet.ProfilePage().SelectProfile(gone);
        fs::remove_all(profilesLeft ? folder : profiles());
        m_sheet.LoadProfiles();
        const std::wstring note =
            profilesLeft ? said + L": the tool uses the profile \"" + m_sheet.GetCurrentProfile()->GetName() +
                               L"\" instead."
                         : said + L", nor is any other profile.";
        ostrel::StandardOutputCapture output;
        EXPECT_EQ(frame().GetStatusText(), note);
        EXPECT_NE(output.Text().find("#" + platform::kernel::toUtf8(note) + "\r\n"), std::string::npos)
            << output.Text();
        frame().EventLogger()->Stop();
        EXPECT_NE(logText().find(platform::kernel::toUtf8(note) + "\r\n"), std::string::npos) << logText();
    }
    // The profile used last found, nothing is said.
    fs::create_directories(folder);
    platform::desktop::appSettings().writeString(L"Player Profile", L"Player Description", gone);
    m_sheet.LoadProfiles();
    EXPECT_EQ(m_sheet.ProfilePage().GetMissingProfileNote(), L"");
}

struct CutListCase {
    const char* name;
    bool romLoadEnabled;  // the profile's second operation, sound
    const char* profileLine;
    bool startRuns;
    std::function<void(std::string& ucl)> spoil;
    // The problem after "Operation error: ", with {ucl} for the list's path.
    std::string problem;

    friend void PrintTo(const CutListCase& c, std::ostream* os) { *os << c.name; }
};

class MainFrameWithACutList : public MainFrame, public testing::WithParamInterface<CutListCase> {};

TEST_P(MainFrameWithACutList, SaysSoAtLoadAndAtStart) {
    const CutListCase& c = GetParam();
    std::string ucl = fileText("SimUpdate/OsUpdate/ucl.xml");
    c.spoil(ucl);
    std::ofstream(profiles() / "SimUpdate" / "OsUpdate" / "ucl.xml", std::ios::binary) << ucl;
    if (c.romLoadEnabled) {
        std::string ini = fileText("SimUpdate/player.ini");
        ini.replace(ini.find("RomLoad,60,0"), 12, "RomLoad,60,1");
        std::ofstream(profiles() / "SimUpdate" / "player.ini", std::ios::binary) << ini;
    }
    m_sheet.LoadProfiles();
    ostrel::StandardOutputCapture output;
    std::string problem = "Operation error: " + c.problem;
    problem.replace(problem.find("{ucl}"), 5, platform::kernel::toUtf8(shown("SimUpdate/OsUpdate/ucl.xml")));
    const std::string told = "#" + std::string(c.profileLine) + "\r\n#" + problem + "\r\n";
    EXPECT_EQ(output.Text(), "");
    EXPECT_EQ(platform::kernel::toUtf8(frameWithoutOperations().GetStatusText()), problem);
    EXPECT_EQ(output.Text(), told);
    EXPECT_EQ(frame().IsCommandEnabled(ostrel::ID_START_STOP), c.startRuns);

    output.Clear();
    frame().PostMessage(ostrel::WM_STDIN_COMMAND, CMainFrame::stdinStart, 0);
    pump();
    EXPECT_EQ(output.Text(), told);
    EXPECT_EQ(frame().GetRunState(), c.startRuns ? CMainFrame::runRunning : CMainFrame::runIdle);
    frame().EventLogger()->Stop();
    const std::string log = logText();
    const auto first = log.find(problem);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(problem, first + 1), std::string::npos) << log;
}

void cutBeforeTheWrite(std::string& ucl) { ucl.resize(ucl.find("<CMD type=\"push\" body=\"write")); }

void nameNoUpdaterDevice(std::string& ucl) {
    const std::string state = "name=\"Updater\" dev=\"UPD\"";
    ucl.replace(ucl.find(state), state.size(), "name=\"Updater\" dev=\"NOPE\"");
}

const std::string cutShort = "{ucl} does not parse: it must be closed with </LIST>";
const std::string noDevice = "Can not find \"NOPE\" <DEV/> for the \"Updater\" <STATE/> in {ucl}.";

INSTANTIATE_TEST_SUITE_P(
    MainFrame, MainFrameWithACutList,
    testing::Values(CutListCase{"Alone", false, "No profile operations selected", false, cutBeforeTheWrite, cutShort},
                    CutListCase{"BesideASoundOperation", true,
                                "Profile warning: Invalid operation(s) will not be executed.", true,
                                cutBeforeTheWrite, cutShort},
                    CutListCase{"NamingNoDeviceAlone", false, "No profile operations selected", false,
                                nameNoUpdaterDevice, noDevice}),
    [](const auto& info) { return std::string(info.param.name); });

// The frame over a simulated USB world with the device manager running: a chip in its ROM on
// port 2 of the first hub, and the profile "Waiting", whose list waits for an updater that never
// comes, so that a started panel keeps operating.
class MainFrameOnAChip : public MainFrame {
protected:
    MainFrameOnAChip() {
        platform::kernel::setSleepScale(0.01);
        useProfile("Waiting",
                   "<CMD type=\"find\" body=\"Updater\" timeout=\"1000\">Waiting for the updater</CMD>\n");
        m_hub = m_world->addController(4);
        m_world->plug(m_hub, 2, std::make_unique<sim::usb::RomBulkModel>());
        m_world->settle(std::chrono::seconds(10));
        m_manager = std::make_unique<DeviceManager>();
        EXPECT_EQ(m_manager->Open(), 0u);
        m_previousBoxes = platform::desktop::installMessageBoxPresenter(std::make_unique<platform::desktop::HeadlessMessageBoxes>());
    }
    ~MainFrameOnAChip() override {
        m_frame.reset();
        pump();
        m_manager.reset();
        platform::desktop::installMessageBoxPresenter(std::move(m_previousBoxes));
        platform::kernel::setSleepScale(1.0);
    }

    // Serves the test thread's messages (the panels' windows live here) until `done` holds.
    static bool pumpUntil(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            pump();
        }
        return true;
    }
    // Writes the profile `name`, one update operation whose list runs the commands (by the
    // line `operation` of [OPERATIONS]), and makes it the current one.
    void useProfile(const std::string& name, const std::string& commands,
                    const std::string& operation = "UTP_UPDATE=Op,30,1") {
        const auto folder = profiles() / name;
        fs::create_directories(folder / "Op");
        std::ofstream(folder / "player.ini") << "[PROFILE]\r\nVERSION=2\r\nPLAYER=" << name
                                             << "\r\n[OPERATIONS]\r\n" << operation << "\r\n[Op]\r\n"
                                                "UCL_INSTALL_SECTION=Update\r\n";
        std::ofstream(folder / "Op" / "ucl.xml")
            << optest::uclDocument("<LIST name=\"Update\" desc=\"Updating the chip\">\n" + commands + "</LIST>\n");
        platform::desktop::appSettings().writeString(L"Player Profile", L"Player Description",
                                                     std::wstring(name.begin(), name.end()));
        m_sheet.LoadProfiles();
    }
    // Serves the test thread's messages until the frame, closing, ends the application's loop.
    static bool pumpUntilQuit() {
        bool quit = false;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!quit && std::chrono::steady_clock::now() < limit) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            MSG message{};
            while (!quit && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT)
                    quit = true;
                else
                    DispatchMessageW(&message);
            }
        }
        return quit;
    }
    std::wstring hubPath() const { return usb::Hub::NormalizePath(m_world->hubPath(m_hub)); }
    // Scan binds the chip's panel, a run takes it to its end and is stopped; the panel, or null
    // when that fails.
    const CPortMgrDlg* scanAndRunToIdle() {
        frame().OnCommand(ostrel::ID_SCAN_DEVICES);
        if (!frame().Panels().front()->HasPort()) return nullptr;
        frame().OnCommand(ostrel::ID_START_STOP);
        const CPortMgrDlg* panel = frame().Panels().front().get();
        if (!pumpUntil([&] { return panel->GetPanelState() == CPortMgrDlg::stateFinished; })) return nullptr;
        frame().OnCommand(ostrel::ID_START_STOP);
        return pumpUntil([&] { return frame().GetRunState() == CMainFrame::runIdle; }) ? panel : nullptr;
    }

    std::shared_ptr<sim::usb::UsbWorld> m_world = std::make_shared<sim::usb::UsbWorld>(sim::usb::UsbTimings::bench());
    platform::desktop::DeviceBackendScope m_scope{m_world};
    sim::usb::HubId m_hub = 0;
    std::unique_ptr<DeviceManager> m_manager;
    std::unique_ptr<platform::desktop::MessageBoxPresenter> m_previousBoxes;
    ostrel::StandardOutputCapture m_output;
};

TEST_F(MainFrameOnAChip, ScanBindsTheChipsPortAndKeepsItInTheSettings) {
    auto& settings = platform::desktop::appSettings();
    settings.writeString(L"Panel C", L"Hub Name", L"stale");
    settings.writeInt(L"Panel C", L"Hub Index", 3);
    frame().OnCommand(ostrel::ID_SCAN_DEVICES);
    ASSERT_FALSE(frame().Panels().empty());
    const CPortMgrDlg& panel = *frame().Panels().front();
    EXPECT_TRUE(panel.HasPort());
    EXPECT_EQ(panel.GetView().title, L"A - Hub 1, Port 2");
    EXPECT_EQ(settings.getInt(L"Options", L"EnabledPorts", 0), 1u);
    EXPECT_EQ(settings.getInt(L"Options", L"Refresh", 7), 0u);
    EXPECT_EQ(settings.getString(L"Panel A", L"Hub Name", L""), hubPath());
    EXPECT_EQ(static_cast<int>(settings.getInt(L"Panel A", L"Hub Index", 0)), 2);
    // Every other panel's binding is cleared.
    EXPECT_EQ(settings.getString(L"Panel C", L"Hub Name", L"x"), L"");
    EXPECT_EQ(static_cast<int>(settings.getInt(L"Panel C", L"Hub Index", 0)), -1);
    EXPECT_FALSE(frame().Panels()[1]->HasPort());
}

// Settings that cannot be written keep no panel from its port: Scan binds it, says why the
// settings were not saved, and Start can run.
TEST_F(MainFrameOnAChip, ScanBindsThePortsItFoundWhenTheSettingsCannotBeSaved) {
    const fs::path file = m_dir.path() / "Ostrel.ini";
    std::ofstream(file) << "[Player Profile]\nPlayer Description=Waiting\n";
    fs::permissions(file, fs::perms(0444), fs::perm_options::replace);
    platform::desktop::AppSettingsScope readOnly(std::make_unique<platform::desktop::FileAppSettings>(file));
    frame().OnCommand(ostrel::ID_SCAN_DEVICES);
    ASSERT_FALSE(frame().Panels().empty());
    EXPECT_TRUE(frame().Panels().front()->HasPort());
    EXPECT_EQ(frame().Panels().front()->GetView().title, L"A - Hub 1, Port 2");
    EXPECT_TRUE(frame().IsCommandEnabled(ostrel::ID_START_STOP));
    EXPECT_NE(m_output.Text().find("#Scan: the settings could not be saved: cannot write " + file.string() +
                                   ": Access is denied. The panels keep their ports until the tool ends.\r\n"),
              std::string::npos)
        << m_output.Text();
    m_frame.reset();
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
}

// A configuration that selects no port says so on the status line, and Start stays off; a scan that
// binds the chip's port takes the words away with the reason.
TEST_F(MainFrameOnAChip, AScanThatBindsAPortTakesNoUsbPortsSelectedAway) {
    m_host->answer = [](CConfigMgrSheet& sheet) {
        sheet.SetSelectedPorts(0);
        return IDOK;
    };
    frame().OnCommand(ostrel::ID_OPTIONS_CONFIGURATION);
    EXPECT_EQ(frame().DialogBar().GetText(CQsDialogBar::IDC_STATUS), L"No USB ports selected");
    EXPECT_FALSE(frame().IsCommandEnabled(ostrel::ID_START_STOP));
    frame().OnCommand(ostrel::ID_SCAN_DEVICES);
    ASSERT_TRUE(frame().Panels().front()->HasPort());
    EXPECT_EQ(frame().DialogBar().GetText(CQsDialogBar::IDC_STATUS), L"");
    EXPECT_TRUE(frame().IsCommandEnabled(ostrel::ID_START_STOP));
}

// A profile whose one enabled operation is of a type no panel runs would pass every chip without
// touching it: Start is refused with the reason (status line, standard output, log) and nothing
// is counted.
TEST_F(MainFrameOnAChip, AProfileWithNothingAPanelRunsRefusesStart) {
    useProfile("UpdateOnly", "<CMD type=\"find\" body=\"BootStrap\" timeout=\"10\">Looking for the chip</CMD>\n",
               "UPDATE=Op,30,1");
    frame().OnCommand(ostrel::ID_SCAN_DEVICES);
    ASSERT_TRUE(frame().Panels().front()->HasPort());
    EXPECT_EQ(frame().DialogBar().GetText(CQsDialogBar::IDC_STATUS), L"No profile operations selected");
    EXPECT_FALSE(frame().IsCommandEnabled(ostrel::ID_START_STOP));
    m_output.Clear();
    frame().SendMessage(ostrel::WM_STDIN_COMMAND, CMainFrame::stdinStart, 0);
    EXPECT_EQ(frame().GetRunState(), CMainFrame::runIdle);
    EXPECT_EQ(frame().GetStatusText(), L"No profile operations selected");
    EXPECT_NE(m_output.Text().find("#No profile operations selected\r\n"), std::string::npos) << m_output.Text();
    EXPECT_EQ(m_output.Text().find("Operations Complete"), std::string::npos) << m_output.Text();
    EXPECT_EQ(frame().DialogBar().Successes(), 0u);
    EXPECT_EQ(frame().Panels().front()->GetPanelState(), CPortMgrDlg::stateMonitoring);
    frame().EventLogger()->Stop();
    EXPECT_NE(logText().find("No profile operations selected"), std::string::npos) << logText();
}

// The sheet rebuilds the panels at OK, so no run may start behind it: a Start on standard input
// while it is open is refused with a line, and works once it is closed.
TEST_F(MainFrameOnAChip, StartFromStandardInputIsRefusedWhileTheSheetIsOpen) {
    frame().OnCommand(ostrel::ID_SCAN_DEVICES);
    ASSERT_TRUE(frame().Panels().front()->HasPort());
    int stateWhileOpen = -1;
    m_host->answer = [&](CConfigMgrSheet&) {
        frame().SendMessage(ostrel::WM_STDIN_COMMAND, CMainFrame::stdinStart, 0);
        stateWhileOpen = frame().GetRunState();
        return IDOK;
    };
    m_output.Clear();
    frame().OnCommand(ostrel::ID_OPTIONS_CONFIGURATION);
    EXPECT_EQ(stateWhileOpen, CMainFrame::runIdle);
    EXPECT_EQ(frame().GetRunState(), CMainFrame::runIdle);
    EXPECT_NE(m_output.Text().find(
                  "#Start: the configuration sheet is open: close it first (OK or Cancel), then Start.\r\n"),
              std::string::npos)
        << m_output.Text();
    frame().SendMessage(ostrel::WM_STDIN_COMMAND, CMainFrame::stdinStart, 0);
    EXPECT_EQ(frame().GetRunState(), CMainFrame::runRunning);
    frame().OnCommand(ostrel::ID_START_STOP);
    ASSERT_TRUE(pumpUntil([&] { return !frame().Panels().front()->IsBusy(); }));
}

TEST_F(MainFrameOnAChip, CloseIsRefusedWhileAPanelOperatesAndAllowedOnceStopped) {
    frame().OnCommand(ostrel::ID_SCAN_DEVICES);
    ASSERT_TRUE(frame().Panels().front()->HasPort());
    frame().OnCommand(ostrel::ID_START_STOP);
    const CPortMgrDlg& panel = *frame().Panels().front();
    ASSERT_TRUE(pumpUntil([&] { return panel.GetView().result == L"Waiting for the updater"; }));
    ASSERT_EQ(panel.GetPanelState(), CPortMgrDlg::stateOperating);
    EXPECT_FALSE(frame().IsCommandEnabled(ostrel::ID_APP_EXIT));

    auto boxes = std::make_unique<platform::desktop::HeadlessMessageBoxes>();
    auto* asked = boxes.get();
    auto previous = platform::desktop::installMessageBoxPresenter(std::move(boxes));
    frame().SendMessage(WM_CLOSE);
    EXPECT_NE(frame().GetSafeHwnd(), nullptr);
    ASSERT_EQ(asked->asked().size(), 1u);
    EXPECT_EQ(asked->asked()[0],
              L"Please press <Stop> and allow all operations to finish before exiting the program.");
    MSG quit{};
    EXPECT_FALSE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));

    // Stop: the list ends, the panel monitors again, and closing goes through once the stopped
    // run is summed up.
    frame().OnCommand(ostrel::ID_START_STOP);
    ASSERT_TRUE(pumpUntil([&] { return panel.GetPanelState() == CPortMgrDlg::stateMonitoring; }));
    frame().SendMessage(WM_CLOSE);
    EXPECT_TRUE(pumpUntilQuit());
    EXPECT_EQ(frame().GetSafeHwnd(), nullptr);
    EXPECT_EQ(asked->asked().size(), 1u);
    platform::desktop::installMessageBoxPresenter(std::move(previous));
}

// A run whose list has ended, closed without Stop: the close stops it as a stop signal does, and
// the log gets the run's summary before the window goes.
TEST_F(MainFrameOnAChip, ClosingAfterARunLogsItsSummary) {
    useProfile("Quick", "<CMD type=\"find\" body=\"BootStrap\" timeout=\"10\">Looking for the chip</CMD>\n");
    frame().OnCommand(ostrel::ID_SCAN_DEVICES);
    ASSERT_TRUE(frame().Panels().front()->HasPort());
    frame().OnCommand(ostrel::ID_START_STOP);
    const CPortMgrDlg& panel = *frame().Panels().front();
    ASSERT_TRUE(pumpUntil([&] { return panel.GetPanelState() == CPortMgrDlg::stateFinished; }));
    ASSERT_EQ(panel.GetView().result, L"Operations Complete");

    frame().SendMessage(WM_CLOSE);
    ASSERT_TRUE(pumpUntilQuit());
    EXPECT_EQ(frame().GetSafeHwnd(), nullptr);
    const std::string log = logText();
    const auto listEnd = log.find("Panel A Finished <CMD/> type=\"find\"");
    const auto summary = log.find("**Successful Operations:\t1\r\n**Failed Operations:\t0\r\n");
    ASSERT_NE(listEnd, std::string::npos) << log;
    ASSERT_NE(summary, std::string::npos) << log;
    EXPECT_LT(listEnd, summary);
}

// A chip in its ROM over HID is bound by Scan, but the profile's list knows only the ROM on bulk
// pipes: Scan says that no operation updates it, where the panel alone would only say
// "Unrecognized device.".
TEST_F(MainFrameOnAChip, ScanSaysWhichBoundChipsNoOperationUpdates) {
    m_world->plug(m_hub, 3, std::make_unique<sim::usb::RomHidModel>());
    m_world->settle(std::chrono::seconds(10));
    // The device manager takes the arrival on its own thread.
    const auto hidRomOnPort3 = [] {
        usb::HubMgr* hubs = usb::HubMgr::Instance();
        if (!hubs) return false;
        std::lock_guard lock(hubs->GetMutex());
        for (const auto& device : hubs->Snapshot()) {
            auto* hub = dynamic_cast<usb::Hub*>(device.get());
            if (hub && hub->GetPortCount() >= 3 && hub->GetPort(3) && hub->GetPort(3)->GetDeviceType() == 4) return true;
        }
        return false;
    };
    ASSERT_TRUE(pumpUntil(hidRomOnPort3));
    frame().OnCommand(ostrel::ID_SCAN_DEVICES);
    ASSERT_EQ(frame().Panels().size(), 4u);
    ASSERT_TRUE(frame().Panels()[1]->HasPort());
    const std::string out = m_output.Text();
    EXPECT_NE(out.find("#Scan: Hub 1, Port 3 (USB Input Device) is a chip no enabled operation of the "
                       "profile updates: its panel shows \"Unrecognized device.\" until the chip is "
                       "unplugged.\r\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Port 2 (ROM Boot Loader) is a chip no"), std::string::npos) << out;
}

// OK in the configuration sheet with nothing changed keeps every panel's result as the run left
// it, passed or failed; another profile starts the panels afresh.
TEST_F(MainFrameOnAChip, OkWithNothingChangedKeepsThePanelsResults) {
    const struct {
        const char* name;
        const char* command;
        COLORREF color;
    } cases[] = {
        {"Passed", "<CMD type=\"find\" body=\"BootStrap\" timeout=\"10\">Looking for the chip</CMD>\n",
         CPortMgrDlg::green},
        {"Failed", "<CMD type=\"find\" body=\"Finished\" timeout=\"1\">Looking for the product</CMD>\n",
         CPortMgrDlg::red},
    };
    for (const auto& run : cases) {
        SCOPED_TRACE(run.name);
        m_frame.reset();
        pump();
        useProfile(run.name, run.command);
        const CPortMgrDlg* panel = scanAndRunToIdle();
        ASSERT_NE(panel, nullptr);
        const CPortMgrDlg::View before = panel->GetView();
        ASSERT_EQ(before.mainColor, run.color);

        m_host->answer = [](CConfigMgrSheet& sheet) {
            for (int page = 0; page < 3; ++page) sheet.ActivatePage(page);
            return IDOK;
        };
        frame().OnCommand(ostrel::ID_OPTIONS_CONFIGURATION);
        pump();
        ASSERT_EQ(frame().Panels().front().get(), panel);
        EXPECT_EQ(panel->GetView().result, before.result);
        EXPECT_EQ(panel->GetView().mainColor, before.mainColor);
        EXPECT_EQ(panel->GetView().mainPosition, before.mainPosition);
        EXPECT_TRUE(panel->HasPort());
    }
    // Choosing another profile is a change that builds the panels again.
    m_host->answer = [](CConfigMgrSheet& sheet) {
        sheet.SelectProfile(L"Passed");
        return IDOK;
    };
    const CPortMgrDlg* panel = frame().Panels().front().get();
    frame().OnCommand(ostrel::ID_OPTIONS_CONFIGURATION);
    EXPECT_NE(frame().Panels().front().get(), panel);
}

// OK after a change to the current profile's operations (one enabled, the order, a list) makes the
// panels anew, without the results of runs made with the list that was: a green bar shrunk to a
// part of the new list would tell of a run that never was.
TEST_F(MainFrameOnAChip, OkAfterAChangeToTheOperationsMakesThePanelsAnew) {
    useProfile("Passed", "<CMD type=\"find\" body=\"BootStrap\" timeout=\"10\">Looking for the chip</CMD>\n",
               "UTP_UPDATE=Op,30,1\r\nUTP_UPDATE=Op,30,0");
    const CPortMgrDlg* panel = scanAndRunToIdle();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->GetView().mainColor, CPortMgrDlg::green);

    m_host->answer = [](CConfigMgrSheet& sheet) {
        sheet.ProfilePage().OnListClick(1, 0, true);  // enables the second operation
        return IDOK;
    };
    frame().OnCommand(ostrel::ID_OPTIONS_CONFIGURATION);
    pump();
    ASSERT_EQ(frame().Panels().size(), 4u);
    const CPortMgrDlg& made = *frame().Panels().front();
    EXPECT_NE(&made, panel);
    EXPECT_TRUE(made.HasPort());
    EXPECT_EQ(made.GetView().mainPosition, 0);
    EXPECT_NE(made.GetView().mainColor, CPortMgrDlg::green);
}

}  // namespace
