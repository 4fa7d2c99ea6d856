// The port panel through the real threads: the device manager over a simulated USB world, the
// monitor operation's thread, the panel's window on the test's thread (which serves the messages
// sent to it), standard output captured and the result port read through its terminal.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cwchar>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/Bstr.h"
#include "platform/desktop/ComPorts.h"
#include "platform/desktop/DeviceBackend.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Comm.h"
#include "platform/kernel/Utf8.h"
#include "sim/usb/BootImageBuilder.h"
#include "sim/usb/FinishedDevice.h"
#include "sim/usb/RomModels.h"
#include "sim/usb/UpdaterModel.h"
#include "sim/usb/UsbWorld.h"
#include "testsupport/Terminal.h"
#include "tool/app/CPlayerProfile.h"
#include "tool/app/CPortMgrDlg.h"
#include "tool/app/CQsOstrelApp.h"
#include "tool/app/OstrelMessages.h"
#include "tool/app/StandardOutput.h"
#include "tool/app/tests/OperationFixture.h"
#include "tool/app/tests/ProfileFixture.h"
#include "tool/devices/DeviceManager.h"
#include "tool/devices/UsbHubMgr.h"
#include "tool/devices/api/UsbIds.h"

namespace {

using namespace sim::usb;
using ostrel::StandardOutputCapture;

// The main window as the panels see it: it records the results posted to it and takes the log
// lines the operations post (their texts are the receiver's).
class ResultWindow : public CWnd {
public:
    std::vector<std::pair<WPARAM, LPARAM>> results;
    std::vector<std::wstring> logLines;

    // Takes what is still queued for the test's thread.
    static void drain() {
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == ostrel::WM_OPERATION_RESULT) {
            results.emplace_back(wParam, lParam);
            return 0;
        }
        if (message == ostrel::WM_LOG_LINE || message == ostrel::WM_LOG_NUMBERED_LINE) {
            auto* text = reinterpret_cast<BSTR>(lParam);
            logLines.emplace_back(text ? text : L"");
            SysFreeString(text);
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
    std::string read(std::size_t want, int timeoutMs = 5000) { return testsupport::readTerminal(m_fd, want, timeoutMs); }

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
        ResultWindow::drain();
        m_frame.DestroyWindow();
        m_manager.reset();
        CQsOstrelApp::SetTestLoop(false);
        platform::kernel::setSleepScale(1.0);
        std::filesystem::current_path(m_previousCwd);
    }

    // Binds panel A to the port (of the root hub, unless `hub` names another) through its
    // settings, as a scan leaves them, and creates it with the test's profile when one was written.
    CPortMgrDlg& bindPanel(int port, bool comResults = false,
                           std::optional<HubId> hub = std::nullopt) {
        auto& settings = platform::desktop::appSettings();
        settings.writeString(L"Panel A", L"Hub Name",
                             usb::Hub::NormalizePath(m_world->hubPath(hub.value_or(m_hub))));
        settings.writeInt(L"Panel A", L"Hub Index", port);
        settings.writeInt(L"Options", L"Enable COM port status msgs", comResults ? 1 : 0);
        CPortMgrDlg::ProfileSource source;
        if (m_profile.IsValid()) source = [this] { return &m_profile; };
        m_panel = std::make_unique<CPortMgrDlg>(&m_frame, 0, source);
        EXPECT_TRUE(m_panel->Create());
        return *m_panel;
    }

    // The profile "Panel" with one update operation running the commands on the port's chip,
    // and the files it names.
    void writeProfile(const std::string& commands, const std::map<std::string, std::string>& files = {}) {
        const auto folder = profiles() / "Panel";
        std::filesystem::create_directories(folder / "Op");
        std::ofstream(folder / "player.ini") << "[PROFILE]\r\nVERSION=2\r\nPLAYER=Panel\r\n[OPERATIONS]\r\n"
                                                "UTP_UPDATE=Op,30,1\r\n[Op]\r\nUCL_INSTALL_SECTION=Update\r\n";
        std::ofstream(folder / "Op" / "ucl.xml")
            << optest::uclDocument("<LIST name=\"Update\" desc=\"Updating the chip\">\n" + commands + "</LIST>\n");
        for (const auto& [name, bytes] : files) {
            std::ofstream(folder / "Op" / name, std::ios::binary) << bytes;
        }
        ASSERT_TRUE(m_profile.Load(L"Panel") < CPlayerProfile::statusError)
            << platform::kernel::toUtf8(m_profile.GetOperations().front()->GetStatusText());
    }
    // Plugs the device in and waits until the device manager has told its listeners: a panel
    // bound afterwards starts from the device as it is, with no arrival still on its way.
    void plugKnown(int port, std::unique_ptr<UsbDeviceModel> model,
                   std::optional<HubId> hub = std::nullopt) {
        std::atomic<bool> arrived{false};
        DeviceManager::Observer observer;
        observer.notify = DeviceManager::NotifyFunctor([&](const DeviceClass::NotifyStruct& record) {
            if (record.event == DeviceManager::deviceArrival && record.hubIndex == port) arrived = true;
            return 0;
        });
        observer.kind = 0;
        auto handle = m_manager->AddObserver(observer);
        m_world->plug(hub.value_or(m_hub), port, std::move(model));
        const bool known = pumpUntil([&] { return arrived.load(); });
        m_manager->Unregister(handle);
        ASSERT_TRUE(known);
    }
    // The profile "Panel" with a whole update: the updater loaded into the chip's ROM and
    // started, then the erase and the firmware write through it.
    void writeUpdateProfile() {
        writeProfile(
            "<CMD type=\"boot\" body=\"BootStrap\" file=\"updater.sb\" timeout=\"1000\">Loading "
            "updater</CMD>\n"
            "<CMD type=\"jump\">Starting updater</CMD>\n"
            "<CMD type=\"find\" body=\"Updater\" timeout=\"1000\">Waiting for updater</CMD>\n"
            "<CMD type=\"push\" body=\"erase\">Erasing</CMD>\n"
            "<CMD type=\"push\" body=\"write @FILESIZE\" file=\"firmware.bin\">Writing firmware</CMD>\n",
            {{"updater.sb", optest::updaterImage()}, {"firmware.bin", sealedFirmware()}});
    }
    // Firmware the chip boots once it is written.
    static std::string sealedFirmware() {
        const std::vector<BYTE> bytes = testimages::firmwareImage(4096);
        return std::string(bytes.begin(), bytes.end());
    }
    // A chip on port 1 and panel A bound to it, started: once the run's one result has come.
    CPortMgrDlg& startOnAChip() {
        plugChip(1);
        CPortMgrDlg& panel = bindPanel(1);
        EXPECT_TRUE(stateIs(CPortMgrDlg::stateMonitoring));
        panel.SendMessage(ostrel::WM_PORT_PANEL_EVENT, ostrel::panelStart);
        EXPECT_TRUE(resultsAre(1));
        return panel;
    }
    // A chip waiting in its ROM.
    void plugChip(int port) { plugKnown(port, std::make_unique<RomBulkModel>()); }
    bool stateIs(int state) {
        return pumpUntil([&] { return m_panel->GetPanelState() == state; });
    }
    bool resultsAre(std::size_t count) {
        return pumpUntil([&] { return m_frame.results.size() >= count; }) && m_frame.results.size() == count;
    }
    // The lines in the order given appear in the output, other lines between them.
    static ::testing::AssertionResult inOrder(const std::vector<std::string>& lines,
                                              const std::vector<std::string>& wanted) {
        auto at = lines.begin();
        for (const auto& line : wanted) {
            at = std::find(at, lines.end(), line);
            if (at == lines.end()) {
                std::string all;
                for (const auto& l : lines) all += l;
                return ::testing::AssertionFailure() << "no \"" << line << "\" in order in:\n" << all;
            }
            ++at;
        }
        return ::testing::AssertionSuccess();
    }
    static std::size_t count(const std::vector<std::string>& lines, const std::string& line) {
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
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
    // Standard output captured; `announced` counts the "Operations Complete" lines that went out
    // with the completed flag already set, so that a script asking "?Completed" on such a line is
    // answered Yes.
    static StandardOutputCapture::Watcher completedFlagWatcher(std::atomic<int>& announced) {
        return [&announced](const std::string& line) {
            if (line == "#Operations Complete\r\n" && CPortMgrDlg::OperationsCompleted()) ++announced;
        };
    }
    // The line went out on standard output (its sender may have shown it or not).
    bool echoed(const StandardOutputCapture& output, const std::string& line) {
        return pumpUntil([&] { return count(output.Lines(), line) > 0; });
    }
    // The panel shows a failure: the full bar in red and the whole reason.
    static ::testing::AssertionResult showsFailure(const CPortMgrDlg& panel, const std::wstring& reason) {
        const auto view = panel.GetView();
        if (view.result == reason && view.mainColor == CPortMgrDlg::red && view.mainPosition == view.mainRange)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "result \"" << std::string(view.result.begin(), view.result.end()) << "\", colour "
               << std::hex << view.mainColor << std::dec << ", bar " << view.mainPosition << " of "
               << view.mainRange;
    }
    static std::unique_ptr<FinishedDevice> finishedChip() {
        return std::make_unique<FinishedDevice>(usbids::finished.vendorId, usbids::finished.productId, L"Sim Gadget");
    }
    void plugFinished(int port) { m_world->plug(m_hub, port, finishedChip()); }

    std::filesystem::path m_previousCwd;
    platform::desktop::ComPorts m_comPorts{m_dir.path(), 4};
    std::shared_ptr<UsbWorld> m_world = std::make_shared<UsbWorld>(UsbTimings::bench());
    platform::desktop::DeviceBackendScope m_scope{m_world};
    HubId m_hub = 0;
    std::unique_ptr<DeviceManager> m_manager;
    ResultWindow m_frame;
    CPlayerProfile m_profile;
    std::unique_ptr<CPortMgrDlg> m_panel;
};

// Finds the chip in its ROM and reads its memory: two commands, two units on the main bar.
const std::string readChip =
    "<CMD type=\"find\" body=\"BootStrap\" timeout=\"10\">Looking for the chip</CMD>\n"
    "<CMD type=\"read\" file=\"mem.bin\" address=\"0x80000000\" Length=\"4096\" timeout=\"2\">Reading the "
    "chip</CMD>\n";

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

// Settings saved with another world (a hub with more ports, one that is gone) bind no panel: the
// binding is dropped with a line that names it, on standard output and in the event log, and the
// panel comes up unassigned.
TEST_F(BoundPanel, ASavedPortThatIsNotThereIsDroppedWithALine) {
    const std::wstring hub = usb::Hub::NormalizePath(m_world->hubPath(m_hub));
    const std::string noHub = "\\\\?\\no-such-hub";
    const struct {
        std::wstring hubName;
        const wchar_t* hubIndex;
        std::string line;  // empty: nothing was saved, nothing is said
    } cases[] = {
        {hub, L"5", "#Panel A: the saved binding to Hub 1, Port 5 is dropped: the hub has 4 ports.\r\n"},
        {hub, L"0", "#Panel A: the saved binding to Hub 1, Port 0 is dropped: the hub has 4 ports.\r\n"},
        {hub, L"-3", "#Panel A: the saved binding to Hub 1, Port -3 is dropped: the hub has 4 ports.\r\n"},
        {hub, L"port",
         "#Panel A: the saved binding to port port is dropped: Hub Index=port in the settings file is no port "
         "number.\r\n"},
        {L"\\\\?\\no-such-hub", L"2",
         "#Panel A: the saved binding to port 2 of the hub " + noHub + " is dropped: no such hub.\r\n"},
        {L"", L"3", ""},
        {hub, L"-1", ""},
    };
    auto& settings = platform::desktop::appSettings();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.hubIndex, c.hubIndex + std::wcslen(c.hubIndex)));
        settings.writeString(L"Panel A", L"Hub Name", c.hubName);
        settings.writeString(L"Panel A", L"Hub Index", c.hubIndex);
        StandardOutputCapture output;
        ResultWindow frame;
        ASSERT_TRUE(frame.CreateEx());
        CPortMgrDlg panel(&frame, 0);
        ASSERT_TRUE(panel.Create());
        EXPECT_FALSE(panel.HasPort());
        EXPECT_EQ(panel.GetView().title, L"A - Unassigned");
        EXPECT_EQ(settings.getString(L"Panel A", L"Hub Name", L"x"), L"");
        EXPECT_EQ(static_cast<int>(settings.getInt(L"Panel A", L"Hub Index", 7)), -1);
        EXPECT_EQ(output.Text(), c.line);
        ResultWindow::drain();
        if (c.line.empty()) {
            EXPECT_TRUE(frame.logLines.empty());
        } else {
            // The event log has no "#", and its file makes CR LF of the line feed.
            const std::string logged = c.line.substr(1, c.line.size() - 3) + "\n";
            ASSERT_EQ(frame.logLines.size(), 1u);
            EXPECT_EQ(platform::kernel::toUtf8(frame.logLines[0]), logged);
        }
        frame.DestroyWindow();
    }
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
        std::atomic<int> announced{0};
        StandardOutputCapture output(completedFlagWatcher(announced));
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
        EXPECT_EQ(announced.load(), 1);

        panel.SendMessage(ostrel::WM_PORT_PANEL_EVENT, ostrel::panelStop);
        EXPECT_FALSE(panel.IsRunning());
        EXPECT_EQ(panel.GetPanelState(), CPortMgrDlg::stateMonitoring);
        m_panel.reset();
    }
}

TEST_F(BoundPanel, AStartRunsTheListAndReportsItsOutcome) {
    struct Case {
        const char* name;
        bool testLoop;
        const char* fault;  // of the port, or null
        bool finishedDevice;
        WPARAM result;
        const wchar_t* text;
        COLORREF color;
        const char* com;
    };
    const Case cases[] = {
        {"success", false, nullptr, false, 1, L"Operations Complete", CPortMgrDlg::green, "OK\r\n"},
        {"success, /TestLoop", true, nullptr, false, 1, L"Operations Complete", CPortMgrDlg::green,
         "OK\r\n"},
        {"the chip stops answering", false, "silent-from=1", false, 0,
         L"the step \"Reading the chip\" failed: The semaphore timeout period has expired.",
         CPortMgrDlg::red, "NG\r\n"},
        {"already finished", false, nullptr, true, 1, L"burned device", CPortMgrDlg::green,
         "OK\r\n"},
    };
    writeProfile(readChip);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPortMgrDlg::ResetEchoes();
        CQsOstrelApp::SetTestLoop(c.testLoop);
        m_frame.results.clear();
        if (c.fault) m_world->faults(m_hub, 1).add(c.fault);
        if (c.finishedDevice) {
            plugKnown(1, finishedChip());
        } else {
            plugChip(1);
        }
        std::atomic<int> announced{0};
        StandardOutputCapture output(completedFlagWatcher(announced));
        CPortMgrDlg& panel = bindPanel(1, true);
        Terminal com(m_dir.path() / "COM1");
        ASSERT_TRUE(com.isOpen());
        ASSERT_EQ(panel.OperationCount(), 1u);
        EXPECT_EQ(panel.GetView().mainRange, 2);
        ASSERT_TRUE(stateIs(CPortMgrDlg::stateMonitoring));

        panel.SendMessage(ostrel::WM_PORT_PANEL_EVENT, ostrel::panelStart);
        ASSERT_TRUE(stateIs(CPortMgrDlg::stateFinished));
        EXPECT_EQ(com.read(4), c.com);
        ASSERT_TRUE(resultsAre(1));
        EXPECT_EQ(m_frame.results.front().first, c.result);
        const auto view = panel.GetView();
        EXPECT_EQ(view.result, c.text);
        EXPECT_EQ(view.mainColor, c.color);
        EXPECT_EQ(view.mainPosition, view.mainRange);
        // A device that already carries its firmware completes the run as a success does.
        const bool completed = c.result != 0;
        EXPECT_EQ(CPortMgrDlg::OperationsCompleted(), completed);
        const auto lines = output.Lines();
        EXPECT_EQ(count(lines, "#Operations Complete\r\n"), completed ? 1u : 0u);
        EXPECT_EQ(announced.load(), completed ? 1 : 0);
        EXPECT_EQ(count(lines, "#Waiting to complete...\r\n"), completed && !c.testLoop ? 1u : 0u);
        if (!c.finishedDevice) {
            // The steps with their progress, each echoed once.
            EXPECT_TRUE(inOrder(lines, {"#Looking for the chip\r\n", "GProgress 6 %\r\n", "#Reading the chip\r\n",
                                        "GProgress 13 %\r\n"}));
            EXPECT_EQ(count(lines, "#Reading the chip\r\n"), 1u);
        }
        m_panel.reset();
        m_world->unplug(m_hub, 1);
        m_world->faults(m_hub, 1).remove("silent-from");
    }
}

TEST_F(BoundPanel, AFailedChipStaysRedWhenUnpluggedAndTheNextChipRunsTheListAgain) {
    writeProfile(readChip);
    m_world->faults(m_hub, 1).add("silent-from=1");
    plugChip(1);
    StandardOutputCapture output;
    CPortMgrDlg& panel = bindPanel(1, true);
    Terminal com(m_dir.path() / "COM1");
    ASSERT_TRUE(stateIs(CPortMgrDlg::stateMonitoring));
    panel.SendMessage(ostrel::WM_PORT_PANEL_EVENT, ostrel::panelStart);
    ASSERT_TRUE(resultsAre(1));
    EXPECT_EQ(m_frame.results[0].first, 0u);
    EXPECT_EQ(com.read(4), "NG\r\n");
    EXPECT_EQ(panel.GetView().mainColor, CPortMgrDlg::red);
    // The run's log lines go to the main window too.
    EXPECT_TRUE(pumpUntil([&] {
        const auto& lines = m_frame.logLines;
        return std::find(lines.begin(), lines.end(), L"Panel A Finished processing Update <LIST/> : FAIL code=1.\r\n") !=
               lines.end();
    }));

    const std::wstring reason = panel.GetView().result;
    ASSERT_NE(reason.find(L"the step \"Reading the chip\" failed:"), std::wstring::npos);

    // The failed chip goes: the panel keeps showing the failure and its reason.
    m_world->unplug(m_hub, 1);
    m_world->faults(m_hub, 1).remove("silent-from");
    // The operation asks for a device, on standard output: its removal went round.
    ASSERT_TRUE(echoed(output, "#Please connect device.\r\n"));
    EXPECT_EQ(panel.GetPanelState(), CPortMgrDlg::stateFinished);
    EXPECT_TRUE(showsFailure(panel, reason));
    EXPECT_EQ(m_frame.results.size(), 1u);

    // The next chip starts the list again, from an empty blue bar to a green one.
    plugChip(1);
    ASSERT_TRUE(resultsAre(2));
    EXPECT_EQ(m_frame.results[1].first, 1u);
    EXPECT_EQ(com.read(4), "OK\r\n");
    EXPECT_EQ(panel.GetPanelState(), CPortMgrDlg::stateFinished);
    EXPECT_EQ(panel.GetView().mainColor, CPortMgrDlg::green);
    EXPECT_EQ(panel.GetView().result, L"Operations Complete");
}

// A chip updated to its finished state completes the run; when that chip goes off the bus and
// comes back (or its arrival reaches the panel only after the run ended), the panel stays
// completed with its one result: the list does not run again for the chip it just updated. The
// next chip, one still in its ROM, runs the list again.
TEST_F(BoundPanel, TheChipARunFinishedLeavesThePanelCompletedWhenItComesBack) {
    writeUpdateProfile();
    std::ofstream(profiles() / "Panel" / "Op" / "ucl.xml") << optest::uclDocument(
        "<LIST name=\"Update\" desc=\"Updating the chip\">\n"
        "<CMD type=\"boot\" body=\"BootStrap\" file=\"updater.sb\" timeout=\"1000\">Loading updater</CMD>\n"
        "<CMD type=\"jump\">Starting updater</CMD>\n"
        "<CMD type=\"find\" body=\"Updater\" timeout=\"1000\">Waiting for updater</CMD>\n"
        "<CMD type=\"push\" body=\"erase\">Erasing</CMD>\n"
        "<CMD type=\"push\" body=\"write @FILESIZE\" file=\"firmware.bin\">Writing firmware</CMD>\n"
        "<CMD type=\"drop\" body=\"reboot\" onError=\"ignore\">Restarting</CMD>\n"
        "<CMD type=\"find\" body=\"Finished\" timeout=\"1000\">Waiting for the finished chip</CMD>\n"
        "</LIST>\n");
    ASSERT_TRUE(m_profile.Load(L"Panel") < CPlayerProfile::statusError);
    CPortMgrDlg& panel = startOnAChip();
    ASSERT_EQ(m_frame.results.size(), 1u);
    EXPECT_EQ(m_frame.results[0].first, 1u);
    ASSERT_EQ(panel.GetView().result, L"Operations Complete");
    ASSERT_EQ(m_world->model(m_hub, 1)->identity().vendorId, usbids::finished.vendorId);

    // The finished chip re-enumerates: it leaves the bus and comes back as it was. A chip on
    // another port afterwards: once its arrival has gone round, so have the chip's own.
    m_world->unplug(m_hub, 1);
    plugKnown(1, finishedChip());
    plugChip(2);
    EXPECT_EQ(panel.GetPanelState(), CPortMgrDlg::stateFinished);
    EXPECT_EQ(panel.GetView().result, L"Operations Complete");
    EXPECT_EQ(panel.GetView().mainColor, CPortMgrDlg::green);
    EXPECT_EQ(m_frame.results.size(), 1u);

    // A chip in its ROM in its place runs the list again.
    m_world->unplug(m_hub, 1);
    plugChip(1);
    ASSERT_TRUE(resultsAre(2));
    EXPECT_EQ(m_frame.results[1].first, 1u);
    EXPECT_EQ(panel.GetView().result, L"Operations Complete");
}

// The line under a panel's title names what works on its chip, and nothing once nothing does: a
// chip no operation of the profile serves (a ROM seen as HID) waits on "Unrecognized device."
// with no step of a list there; a chip the update finished, which the ROM load after it cannot
// serve, completes with the update's result and no step of the ROM load there.
TEST_F(BoundPanel, TheLineUnderTheTitleNamesNoStepNothingRuns) {
    writeUpdateProfile();
    const auto folder = profiles() / "Panel";
    std::ofstream(folder / "Op" / "ucl.xml") << optest::uclDocument(
        "<LIST name=\"Update\" desc=\"Updating the chip\">\n"
        "<CMD type=\"boot\" body=\"BootStrap\" file=\"updater.sb\" timeout=\"1000\">Loading updater</CMD>\n"
        "<CMD type=\"jump\">Starting updater</CMD>\n"
        "<CMD type=\"find\" body=\"Updater\" timeout=\"1000\">Waiting for updater</CMD>\n"
        "<CMD type=\"push\" body=\"write @FILESIZE\" file=\"firmware.bin\">Writing firmware</CMD>\n"
        "<CMD type=\"drop\" body=\"reboot\" onError=\"ignore\">Restarting</CMD>\n"
        "<CMD type=\"find\" body=\"Finished\" timeout=\"1000\">Waiting for the finished chip</CMD>\n"
        "</LIST>\n");
    std::filesystem::create_directories(folder / "Rom");
    std::ofstream(folder / "Rom" / "ucl.xml") << optest::uclDocument(
        "<LIST name=\"Rom\" desc=\"Programming the chip's flash\">\n"
        "<CMD type=\"find\" body=\"BootStrap\" timeout=\"10\">Looking for the ROM</CMD>\n</LIST>\n");
    std::ofstream(folder / "player.ini") << "[PROFILE]\r\nVERSION=2\r\nPLAYER=Panel\r\n[OPERATIONS]\r\n"
                                            "UTP_UPDATE=Op,30,1\r\nKT_UPDATE=Rom,60,1\r\n[Op]\r\n"
                                            "UCL_INSTALL_SECTION=Update\r\n[Rom]\r\nUCL_INSTALL_SECTION=Rom\r\n";
    ASSERT_TRUE(m_profile.Load(L"Panel") < CPlayerProfile::statusError);

    SCOPED_TRACE("a chip both operations serve in turn");
    CPortMgrDlg& panel = startOnAChip();
    ASSERT_EQ(panel.OperationCount(), 2u);
    EXPECT_EQ(panel.GetView().result, L"Operations Complete");
    EXPECT_EQ(panel.GetView().status, L"");
    panel.SendMessage(ostrel::WM_PORT_PANEL_EVENT, ostrel::panelStop);
    ASSERT_TRUE(stateIs(CPortMgrDlg::stateMonitoring));
    m_world->unplug(m_hub, 1);

    SCOPED_TRACE("a chip no operation serves");
    plugKnown(1, std::make_unique<RomHidModel>());
    panel.SendMessage(ostrel::WM_PORT_PANEL_EVENT, ostrel::panelStart);
    ASSERT_TRUE(stateIs(CPortMgrDlg::stateUnrecognised));
    ASSERT_TRUE(resultIs(L"Unrecognized device."));
    EXPECT_EQ(panel.GetView().status, L"");
}

// A chip whose updater refuses the erase, pulled out, a Stop, and another chip while the panel
// monitors: the panel shows the failure, red with its whole reason, all along until the next
// Start, which runs the list on the new chip.
TEST_F(BoundPanel, AFailureStaysOnShowWithItsWholeReasonUntilTheNextStart) {
    writeUpdateProfile();
    m_world->faults(m_hub, 1).add("exit=erase:-5");
    StandardOutputCapture output;
    CPortMgrDlg& panel = startOnAChip();
    ASSERT_EQ(m_frame.results.size(), 1u);
    ASSERT_EQ(m_frame.results[0].first, 0u);
    const std::wstring reason = panel.GetView().result;
    ASSERT_NE(reason.find(L"the step \"Erasing\" failed:"), std::wstring::npos);
    EXPECT_TRUE(showsFailure(panel, reason));

    // The chip in its updater is pulled out: its volume and its device leave.
    m_world->unplug(m_hub, 1);
    m_world->faults(m_hub, 1).remove("exit");
    ASSERT_TRUE(echoed(output, "#Please connect device.\r\n"));
    EXPECT_TRUE(showsFailure(panel, reason)) << "after the chip left";

    panel.SendMessage(ostrel::WM_PORT_PANEL_EVENT, ostrel::panelStop);
    ASSERT_TRUE(echoed(output, "#No device connected.\r\n"));
    EXPECT_EQ(panel.GetPanelState(), CPortMgrDlg::stateMonitoring);
    EXPECT_TRUE(showsFailure(panel, reason)) << "after Stop";

    plugChip(1);
    ASSERT_TRUE(echoed(output, "#ROM Boot Loader\r\n"));
    EXPECT_TRUE(showsFailure(panel, reason)) << "with another chip";

    panel.SendMessage(ostrel::WM_PORT_PANEL_EVENT, ostrel::panelStart);
    ASSERT_TRUE(resultsAre(2));
    EXPECT_EQ(m_frame.results[1].first, 1u);
    ASSERT_TRUE(stateIs(CPortMgrDlg::stateFinished));
    EXPECT_EQ(panel.GetView().mainColor, CPortMgrDlg::green);
    EXPECT_EQ(panel.GetView().result, L"Operations Complete");
}

// A run stopped while its list runs, or while it waits on a chip no operation serves, counts its
// chip as failed, as its verdict on the result port says (a script waiting there would otherwise
// hang, or take the next run's line for this one), and shows it so: the stop's reason and the full
// red bar, kept while the monitor tells what is on the port, until the next Start. A run stopped
// before a chip came counts none and shows no failure.
TEST_F(BoundPanel, StopDuringARunGivesItsVerdictAndShowsTheChipsFailureUntilTheNextStart) {
    const struct {
        const char* name;
        std::function<std::unique_ptr<UsbDeviceModel>()> chip;  // null: no chip on the port
        int waitingState;
        const wchar_t* waiting;
        const wchar_t* monitored;  // what the monitor tells of the port after the stop
    } cases[] = {
        {"a running list", [] { return std::make_unique<RomBulkModel>(); }, CPortMgrDlg::stateOperating,
         L"Waiting for the updater", L"ROM Boot Loader"},
        {"a chip no operation serves", [] { return std::make_unique<RomHidModel>(); },
         CPortMgrDlg::stateUnrecognised, L"Unrecognized device.", nullptr},
        {"no chip", nullptr, CPortMgrDlg::stateOperating, L"Please connect device.", L"No device connected."},
    };
    // The chip never comes back as the updater: the list waits.
    writeProfile("<CMD type=\"find\" body=\"Updater\" timeout=\"1000\">Waiting for the updater</CMD>\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_frame.results.clear();
        if (c.chip) plugKnown(1, c.chip());
        StandardOutputCapture output;
        CPortMgrDlg& panel = bindPanel(1, true);
        Terminal com(m_dir.path() / "COM1");
        ASSERT_TRUE(stateIs(CPortMgrDlg::stateMonitoring));
        panel.SendMessage(ostrel::WM_PORT_PANEL_EVENT, ostrel::panelStart);
        ASSERT_TRUE(stateIs(c.waitingState));
        ASSERT_TRUE(resultIs(c.waiting));
        const std::string waitingLine = "#" + platform::kernel::toUtf8(c.waiting) + "\r\n";

        panel.SendMessage(ostrel::WM_PORT_PANEL_EVENT, ostrel::panelStop);
        EXPECT_FALSE(panel.IsRunning());
        // The operation's stop report hands the port back to the monitor.
        ASSERT_TRUE(stateIs(CPortMgrDlg::stateMonitoring));
        ASSERT_TRUE(pumpUntil([&] { return panel.GetView().status == L"Monitoring..."; }));
        if (c.monitored) {
            ASSERT_TRUE(echoed(output, "#" + platform::kernel::toUtf8(c.monitored) + "\r\n"));
        }
        EXPECT_EQ(com.read(4), "NG\r\n");
        // One verdict per run: the monitor's answers after the stop add none.
        EXPECT_EQ(com.read(1, 100), "");
        EXPECT_FALSE(CPortMgrDlg::OperationsCompleted());
        const std::string text = output.Text();
        const auto waiting = text.find(waitingLine);
        const auto stopped = text.find("#Operation stopped by user.");
        ASSERT_NE(waiting, std::string::npos) << text;
        ASSERT_NE(stopped, std::string::npos) << text;
        EXPECT_LT(waiting, stopped);
        if (!c.chip) {
            EXPECT_TRUE(resultsAre(0));
            EXPECT_EQ(panel.GetView().result, c.monitored);
            EXPECT_EQ(panel.GetView().mainColor, CPortMgrDlg::blue);
            EXPECT_EQ(panel.GetView().mainPosition, 0);
            m_panel.reset();
            continue;
        }
        ASSERT_TRUE(resultsAre(1));
        EXPECT_EQ(m_frame.results[0].first, 0u);
        const std::wstring reason = panel.GetView().result;
        EXPECT_EQ(reason.rfind(L"Operation stopped by user.", 0), 0u) << platform::kernel::toUtf8(reason);
        EXPECT_TRUE(showsFailure(panel, reason));

        // The chip pulled out: the monitor tells it, the failure stays.
        m_world->unplug(m_hub, 1);
        ASSERT_TRUE(echoed(output, "#No device connected.\r\n"));
        EXPECT_TRUE(showsFailure(panel, reason)) << "after the chip left";
        plugKnown(1, c.chip());

        // The next Start runs afresh.
        panel.SendMessage(ostrel::WM_PORT_PANEL_EVENT, ostrel::panelStart);
        ASSERT_TRUE(resultIs(c.waiting));
        EXPECT_EQ(panel.GetView().mainColor, CPortMgrDlg::blue);
        m_panel.reset();
        EXPECT_EQ(com.read(4), "NG\r\n");
        m_world->unplug(m_hub, 1);
        ResultWindow::drain();
    }
}

// A hub that leaves during a run ends the run on its chip: the panel, unassigned, shows that
// failure as any failure shows, its reason on the full red bar, with no step of a list under its
// title, until the next Start.
TEST_F(BoundPanel, APanelWhoseHubLeavesDuringARunShowsItsFailure) {
    writeProfile(
        "<CMD type=\"find\" body=\"Updater\" timeout=\"1000\">Waiting for the updater</CMD>\n");
    const HubId external = m_world->addHub(m_hub, 2, 2);
    plugKnown(1, std::make_unique<RomBulkModel>(), external);
    CPortMgrDlg& panel = bindPanel(1, true, external);
    Terminal com(m_dir.path() / "COM1");
    ASSERT_TRUE(stateIs(CPortMgrDlg::stateMonitoring));
    panel.SendMessage(ostrel::WM_PORT_PANEL_EVENT, ostrel::panelStart);
    ASSERT_TRUE(resultIs(L"Waiting for the updater"));

    ASSERT_TRUE(m_world->removeHub(external));
    ASSERT_TRUE(pumpUntil([&] { return !panel.HasPort(); }));
    EXPECT_EQ(com.read(4), "NG\r\n");
    ASSERT_TRUE(resultsAre(1));
    EXPECT_EQ(m_frame.results[0].first, 0u);
    const auto view = panel.GetView();
    EXPECT_EQ(view.title, L"A - Unassigned");
    EXPECT_EQ(view.status, L"");
    EXPECT_TRUE(
        showsFailure(panel,
                     L"Hub 2, Port 1 left the bus with its hub: the run on it ends (NG), and the "
                     L"panel is unassigned until a Scan binds it again."));
}

// A panel that goes while its run is under way (the tool ends) gives that run its verdict too,
// once.
TEST_F(BoundPanel, APanelThatGoesDuringARunGivesItsVerdict) {
    writeProfile("<CMD type=\"find\" body=\"Updater\" timeout=\"1000\">Waiting for the updater</CMD>\n");
    plugChip(1);
    CPortMgrDlg& panel = bindPanel(1, true);
    Terminal com(m_dir.path() / "COM1");
    ASSERT_TRUE(stateIs(CPortMgrDlg::stateMonitoring));
    panel.SendMessage(ostrel::WM_PORT_PANEL_EVENT, ostrel::panelStart);
    ASSERT_TRUE(resultIs(L"Waiting for the updater"));
    m_panel.reset();
    EXPECT_EQ(com.read(4), "NG\r\n");
    EXPECT_EQ(com.read(1, 100), "");
}

TEST_F(BoundPanel, ProgressLinesFollowTheBarsAsTheReadersExpectThem) {
    StandardOutputCapture output;
    CPortMgrDlg& panel = bindPanel(3);
    ASSERT_TRUE(resultIs(L"No device connected."));
    output.Clear();
    struct Step {
        int step;
        int subMaximum;
        int subPosition;
        std::string text;
        int mainPosition;
    };
    const Step steps[] = {
        {-32768, -1, 0, "", 0},                 // below 0: the bar at 0, nothing echoed
        {1, 0, 0, "GProgress 6 %\r\n", 1},
        {0, 200, 100, "TProgress 50 %\r\n", 1},
        {0, 200, 200, "TProgress 100 %\r\n", 1},
        {0, 200, 20, "T_New_State 10 %\r\nTProgress 10 %\r\n", 1},
        {0, 200, 21, "", 1},                     // still 10 %
        {14, 0, 0, "GProgress 100 %\r\n", 15},
        {1, 0, 0, "", 16},                       // above 15: no line
        {0, -1, 0, "", 16},
    };
    int index = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(index++);
        output.Clear();
        panel.UpdateProgress(nullptr, s.step, s.subMaximum, s.subPosition);
        EXPECT_EQ(output.Text(), s.text);
        EXPECT_EQ(panel.GetView().mainPosition, s.mainPosition);
    }
    EXPECT_FALSE(panel.GetView().secondaryVisible);
    panel.UpdateProgress(nullptr, 10000, 0, 0);
    EXPECT_EQ(panel.GetView().mainColor, CPortMgrDlg::green);
}

TEST_F(BoundPanel, TheResultPortGoesTo9600With8N1AndKeepsItsOtherSettings) {
    {
        HANDLE port = CreateFileW(L"\\\\.\\COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(port, INVALID_HANDLE_VALUE);
        DCB before = platform::kernel::lineSettings(CBR_19200, 7, EVENPARITY, TWOSTOPBITS);
        before.fBinary = FALSE;
        before.fOutX = TRUE;
        before.XonLim = 77;
        ASSERT_TRUE(SetCommState(port, &before));
        CloseHandle(port);
    }
    bindPanel(1, true);
    const DCB held = m_comPorts.terminal(1)->state();
    EXPECT_EQ(held.BaudRate, DWORD{CBR_9600});
    EXPECT_EQ(held.ByteSize, 8);
    EXPECT_EQ(held.Parity, NOPARITY);
    EXPECT_EQ(held.StopBits, ONESTOPBIT);
    EXPECT_EQ(held.fBinary, 1u);
    EXPECT_EQ(held.fOutX, 1u);
    EXPECT_EQ(held.XonLim, 77);
}

}  // namespace

// Stop ends the run; a panel that had finished keeps showing its result (the full bar in its
// colour): a success until its port's device changes, a failure with its reason until the next
// Start.
TEST_F(BoundPanel, StopKeepsTheResultsOfPanelsThatHadFinished) {
    struct Case {
        const char* name;
        const char* fault;
        COLORREF color;
    };
    const Case cases[] = {{"success", nullptr, CPortMgrDlg::green},
                          {"failure", "silent-from=1", CPortMgrDlg::red}};
    writeProfile(readChip);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_frame.results.clear();
        if (c.fault)
            m_world->faults(m_hub, 1).add(c.fault);
        StandardOutputCapture output;
        CPortMgrDlg& panel = startOnAChip();
        ASSERT_EQ(m_frame.results.size(), 1u);
        ASSERT_TRUE(stateIs(CPortMgrDlg::stateFinished));
        const std::wstring result = panel.GetView().result;
        output.Clear();

        panel.SendMessage(ostrel::WM_PORT_PANEL_EVENT, ostrel::panelStop);
        ASSERT_TRUE(stateIs(CPortMgrDlg::stateMonitoring));
        ASSERT_TRUE(echoed(output, "#ROM Boot Loader\r\n"));
        auto view = panel.GetView();
        // The monitor tells the device on the port; the result box keeps the run's result.
        EXPECT_EQ(view.result, result);
        EXPECT_EQ(view.mainColor, c.color);
        EXPECT_EQ(view.mainPosition, view.mainRange);

        // The next device on the port starts from an empty bar after a success.
        m_world->unplug(m_hub, 1);
        ASSERT_TRUE(echoed(output, "#No device connected.\r\n"));
        view = panel.GetView();
        EXPECT_EQ(view.result, c.fault ? result : L"No device connected.");
        EXPECT_EQ(view.mainColor, c.color);
        EXPECT_EQ(view.mainPosition, c.fault ? view.mainRange : 0);
        m_panel.reset();
        m_world->faults(m_hub, 1).remove("silent-from");
    }
}

// "Drive(s):" shows the drive letters of the device on the port whenever they change.
TEST_F(BoundPanel, TheDrivesFieldShowsTheVolumeOfTheDeviceOnThePort) {
    // The profile's list names the updater's ids: the tool hears of its volumes.
    writeProfile(readChip);
    CPortMgrDlg& panel = bindPanel(1);
    ASSERT_TRUE(resultIs(L"No device connected."));
    EXPECT_EQ(panel.GetView().drives, L"");
    m_world->plug(m_hub, 1, std::make_unique<UpdaterModel>());
    ASSERT_TRUE(pumpUntil([&] { return !panel.GetView().drives.empty(); }));
    const auto port = usb::HubMgr::Instance()
                          ->FindHubByPath(usb::Hub::NormalizePath(m_world->hubPath(m_hub)))
                          ->GetPort(1);
    EXPECT_EQ(panel.GetView().drives, port->GetDriveLetters());
    m_world->unplug(m_hub, 1);
    EXPECT_TRUE(pumpUntil([&] { return panel.GetView().drives.empty(); }));
}
