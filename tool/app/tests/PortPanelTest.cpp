// The port panel through the real threads: the device manager over a simulated USB world, the
// monitor operation's thread, the panel's window on the test's thread (which serves the messages
// sent to it), standard output captured and the result port read through its terminal.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/ComPorts.h"
#include "platform/desktop/DeviceBackend.h"
#include "platform/kernel/Clock.h"
#include "sim/usb/FinishedDevice.h"
#include "sim/usb/UsbWorld.h"
#include "tool/app/CPortMgrDlg.h"
#include "tool/app/CQsOstrelApp.h"
#include "tool/app/OstrelMessages.h"
#include "tool/app/StandardOutput.h"
#include "testsupport/Terminal.h"
#include "tool/app/tests/ProfileFixture.h"
#include "tool/devices/DeviceManager.h"
#include "tool/devices/UsbHubMgr.h"
#include "tool/devices/api/UsbIds.h"

namespace {

using namespace sim::usb;
using ostrel::StandardOutputCapture;

// The main window as the panels see it: it records the results posted to it.
class ResultWindow : public CWnd {
public:
    std::vector<std::pair<WPARAM, LPARAM>> results;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == ostrel::WM_OPERATION_RESULT) {
            results.emplace_back(wParam, lParam);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// What a terminal on a result port reads.
class Terminal {
public:
    explicit Terminal(const std::filesystem::path& link) : m_fd(::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~Terminal() {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }
    std::string read(std::size_t want) { return testsupport::readTerminal(m_fd, want); }

private:
    int m_fd;
};

class BoundPanel : public ProfileFixture {
protected:
    BoundPanel() : m_previousCwd(std::filesystem::current_path()) {
        std::filesystem::current_path(m_dir.path());
        platform::kernel::setSleepScale(0.01);
        m_hub = m_world->addController(4);
        m_manager = std::make_unique<DeviceManager>();
        EXPECT_EQ(m_manager->Open(), 0u);
        m_frame.CreateEx();
        CPortMgrDlg::ResetEchoes();
        CQsOstrelApp::SetTestLoop(false);
    }
    ~BoundPanel() override {
        m_panel.reset();
        m_frame.DestroyWindow();
        m_manager.reset();
        CQsOstrelApp::SetTestLoop(false);
        platform::kernel::setSleepScale(1.0);
        std::filesystem::current_path(m_previousCwd);
    }

    // Binds panel A to the port through its settings, as a scan leaves them, and creates it.
    CPortMgrDlg& bindPanel(int port, bool comResults = false) {
        auto& settings = platform::desktop::appSettings();
        settings.writeString(L"Panel A", L"Hub Name", usb::Hub::NormalizePath(m_world->hubPath(m_hub)));
        settings.writeInt(L"Panel A", L"Hub Index", port);
        settings.writeInt(L"Options", L"Enable COM port status msgs", comResults ? 1 : 0);
        m_panel = std::make_unique<CPortMgrDlg>(&m_frame, 0);
        EXPECT_TRUE(m_panel->Create());
        return *m_panel;
    }

    // Serves the test thread's messages until `done` holds (or a generous limit passes).
    bool pumpUntil(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            MSG message{};
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        }
        return true;
    }
    bool resultIs(const std::wstring& text) {
        return pumpUntil([&] { return m_panel->GetView().result == text; });
    }
    void plugFinished(int port) {
        m_world->plug(m_hub, port, std::make_unique<FinishedDevice>(usbids::finished.vendorId,
                                                                    usbids::finished.productId, L"Sim Gadget"));
    }

    std::filesystem::path m_previousCwd;
    platform::desktop::ComPorts m_comPorts{m_dir.path(), 4};
    std::shared_ptr<UsbWorld> m_world = std::make_shared<UsbWorld>(UsbTimings::bench());
    platform::desktop::DeviceBackendScope m_scope{m_world};
    HubId m_hub = 0;
    std::unique_ptr<DeviceManager> m_manager;
    ResultWindow m_frame;
    std::unique_ptr<CPortMgrDlg> m_panel;
};

TEST_F(BoundPanel, UnboundPanelIsUnassignedAndIgnoresEvents) {
    m_panel = std::make_unique<CPortMgrDlg>(&m_frame, 1);
    ASSERT_TRUE(m_panel->Create());
    const auto view = m_panel->GetView();
    EXPECT_EQ(view.title, L"B - Unassigned");
    EXPECT_EQ(view.drivesLabel, L"Drive(s):");
    EXPECT_FALSE(view.enabled);
    EXPECT_FALSE(m_panel->HasPort());
    m_panel->SendMessage(ostrel::WM_PORT_PANEL_EVENT, ostrel::panelStart);
    EXPECT_FALSE(m_panel->IsRunning());
    // A saved port that no hub has any more unbinds the panel and clears the settings.
    auto& settings = platform::desktop::appSettings();
    settings.writeString(L"Panel A", L"Hub Name", L"\\\\?\\no-such-hub");
    settings.writeInt(L"Panel A", L"Hub Index", 2);
    CPortMgrDlg lost(&m_frame, 0);
    ASSERT_TRUE(lost.Create());
    EXPECT_FALSE(lost.HasPort());
    EXPECT_EQ(settings.getString(L"Panel A", L"Hub Name", L"x"), L"");
    EXPECT_EQ(static_cast<int>(settings.getInt(L"Panel A", L"Hub Index", 7)), -1);
}

TEST_F(BoundPanel, TheMonitorShowsWhatIsConnected) {
    StandardOutputCapture output;
    CPortMgrDlg& panel = bindPanel(2);
    EXPECT_TRUE(panel.HasPort());
    EXPECT_EQ(panel.GetView().title, L"A - Hub 1, Port 2");
    EXPECT_TRUE(panel.GetView().enabled);
    ASSERT_TRUE(resultIs(L"No device connected."));
    EXPECT_EQ(panel.GetPanelState(), CPortMgrDlg::stateMonitoring);

    plugFinished(2);
    ASSERT_TRUE(resultIs(L"Sim Gadget"));
    m_world->unplug(m_hub, 2);
    ASSERT_TRUE(resultIs(L"No device connected."));
    // Every report brings the main bar to 0 and hides the secondary bar.
    EXPECT_EQ(panel.GetView().mainPosition, 0);
    EXPECT_FALSE(panel.GetView().secondaryVisible);
    const auto lines = output.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "#Sim Gadget\r\n"), lines.end());
}

TEST_F(BoundPanel, AStartWithNothingToRunCompletesAtOnceAndStopReturnsToMonitoring) {
    struct Case {
        const char* name;
        bool testLoop;
    };
    for (const Case& c : {Case{"normal", false}, Case{"/TestLoop", true}}) {
        SCOPED_TRACE(c.name);
        CPortMgrDlg::ResetEchoes();
        CQsOstrelApp::SetTestLoop(c.testLoop);
        m_frame.results.clear();
        StandardOutputCapture output;
        CPortMgrDlg& panel = bindPanel(1, true);
        Terminal com(m_dir.path() / "COM1");
        ASSERT_TRUE(com.isOpen());
        ASSERT_TRUE(resultIs(L"No device connected."));

        panel.SendMessage(ostrel::WM_PORT_PANEL_EVENT, ostrel::panelStart);
        ASSERT_TRUE(pumpUntil([&] { return panel.GetPanelState() == CPortMgrDlg::stateFinished; }));
        EXPECT_EQ(com.read(4), "OK\r\n");
        ASSERT_TRUE(pumpUntil([&] { return !m_frame.results.empty(); }));
        EXPECT_EQ(m_frame.results.front().first, 1u);
        EXPECT_TRUE(CPortMgrDlg::OperationsCompleted());
        const auto view = panel.GetView();
        EXPECT_EQ(view.result, L"Operations Complete");
        EXPECT_EQ(view.mainColor, CPortMgrDlg::green);
        EXPECT_EQ(view.mainPosition, view.mainRange);
        const auto lines = output.Lines();
        const bool waiting = std::find(lines.begin(), lines.end(), "#Waiting to complete...\r\n") != lines.end();
        EXPECT_EQ(waiting, !c.testLoop);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "#Operations Complete\r\n"), lines.end());

        panel.SendMessage(ostrel::WM_PORT_PANEL_EVENT, ostrel::panelStop);
        EXPECT_FALSE(panel.IsRunning());
        EXPECT_EQ(panel.GetPanelState(), CPortMgrDlg::stateMonitoring);
        m_panel.reset();
    }
}

}  // namespace
