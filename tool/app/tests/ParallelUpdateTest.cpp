// Several chips updating at once, end to end: four chips in their ROM on four ports of the
// simulated world, the real device manager, one port panel per chip with its monitor and update
// operation, the tool's sleeps shortened. Each panel runs the whole update list (boot the updater
// from the ROM, write and read back the firmware, restart, find the finished device) while the
// others do the same.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/desktop/Bstr.h"
#include "platform/desktop/DeviceBackend.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/Utf8.h"
#include "sim/usb/BootImageBuilder.h"
#include "sim/usb/RomModels.h"
#include "sim/usb/UsbWorld.h"
#include "tool/app/CPlayerProfile.h"
#include "tool/app/CPortMgrDlg.h"
#include "tool/app/CQsOstrelApp.h"
#include "tool/app/OstrelMessages.h"
#include "tool/app/StandardOutput.h"
#include "tool/app/tests/OperationFixture.h"
#include "tool/app/tests/ProfileFixture.h"
#include "tool/devices/DeviceClass.h"
#include "tool/devices/DeviceManager.h"
#include "tool/devices/UsbHubMgr.h"

namespace {

using namespace sim::usb;

constexpr int chips = 4;

// The main window as the panels see it: the results posted to it, and the log lines
// (their texts are the receiver's).
class ResultWindow : public CWnd {
public:
    std::vector<WPARAM> results;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == ostrel::WM_OPERATION_RESULT) {
            results.push_back(wParam);
            return 0;
        }
        if (message == ostrel::WM_LOG_LINE || message == ostrel::WM_LOG_NUMBERED_LINE) {
            SysFreeString(reinterpret_cast<BSTR>(lParam));
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Firmware the chips boot: sealed and whole.
std::string firmware() {
    std::vector<BYTE> bytes(256 * 1024);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i * 13 + i / 4096);
    testimages::FirmwareSeal::apply(bytes);
    return std::string(bytes.begin(), bytes.end());
}

// The tool's sleep scale of the run.
class ParallelUpdate : public ProfileFixture, public ::testing::WithParamInterface<double> {
protected:
    ParallelUpdate() {
        platform::kernel::setSleepScale(GetParam());
        CPortMgrDlg::ResetEchoes();
        CQsOstrelApp::SetTestLoop(false);
        writeProfile();
        m_hub = m_world->addController(chips);
    }
    ~ParallelUpdate() override {
        m_panels.clear();
        drain();
        m_frame.DestroyWindow();
        m_manager.reset();
        platform::kernel::setSleepScale(1.0);
    }

    // The sample list; its waits are long enough in scaled sleeps for a loaded machine.
    void writeProfile() {
        const auto folder = profiles() / "Parallel";
        std::filesystem::create_directories(folder / "Op");
        std::ofstream(folder / "player.ini") << "[PROFILE]\r\nVERSION=2\r\nPLAYER=Parallel\r\n[OPERATIONS]\r\n"
                                                "UTP_UPDATE=Op,30,1\r\n[Op]\r\nUCL_INSTALL_SECTION=Update\r\n";
        std::ofstream(folder / "Op" / "ucl.xml") << optest::uclDocument(
            "<LIST name=\"Update\" desc=\"Updating the chip\">\n"
            "<CMD type=\"boot\" body=\"BootStrap\" file=\"updater.sb\" timeout=\"300\">Loading updater</CMD>\n"
            "<CMD type=\"jump\">Starting updater</CMD>\n"
            "<CMD type=\"find\" body=\"Updater\" timeout=\"300\">Waiting for updater</CMD>\n"
            "<CMD type=\"push\" body=\"erase\">Erasing</CMD>\n"
            "<CMD type=\"push\" body=\"write @FILESIZE\" file=\"firmware.bin\">Writing firmware</CMD>\n"
            "<CMD type=\"pull\" body=\"dump\" file=\"dump.bin\">Reading back</CMD>\n"
            "<CMD type=\"drop\" body=\"reboot\" onError=\"ignore\">Restarting</CMD>\n"
            "<CMD type=\"find\" body=\"Finished\" timeout=\"300\">Waiting for the finished chip</CMD>\n"
            "</LIST>\n");
        std::ofstream(folder / "Op" / "updater.sb", std::ios::binary) << optest::updaterImage();
        std::ofstream(folder / "Op" / "firmware.bin", std::ios::binary) << m_firmware;
        ASSERT_LT(m_profile.Load(L"Parallel"), CPlayerProfile::statusError);
    }

    // The chips were plugged in as the manager opens: their drivers load meanwhile.
    void plugChipsAndOpen() {
        for (int port = 1; port <= chips; ++port) m_world->plug(m_hub, port, std::make_unique<RomBulkModel>());
        m_manager = std::make_unique<DeviceManager>();
        ASSERT_EQ(m_manager->Open(), 0u);
        m_frame.CreateEx();
        createPanels();
    }
    // One panel per chip, bound to its port as Scan binds them.
    void createPanels() {
        auto& settings = platform::desktop::appSettings();
        for (int n = 0; n < chips; ++n) {
            const std::wstring section = platform::kernel::formatW(L"Panel %c", static_cast<wchar_t>(L'A' + n));
            settings.writeString(section, L"Hub Name", usb::Hub::NormalizePath(m_world->hubPath(m_hub)));
            settings.writeInt(section, L"Hub Index", n + 1);
            m_panels.push_back(std::make_unique<CPortMgrDlg>(&m_frame, n, [this] { return &m_profile; }));
            ASSERT_TRUE(m_panels.back()->Create());
        }
    }
    void waitForMonitoringPanels() {
        for (auto& panel : m_panels) {
            const bool bound = pumpUntil([&] { return panel->GetPanelState() == CPortMgrDlg::stateMonitoring; },
                                         std::chrono::seconds(20));
            ASSERT_TRUE(bound) << panelTexts();
        }
    }
    // Every chip is known to the port it sits on.
    void waitForRomChips() {
        auto* hubs = static_cast<usb::HubMgr*>((*m_manager)[7]);
        for (int port = 1; port <= chips; ++port) {
            const auto hubPort = hubs->FindHubByPath(usb::Hub::NormalizePath(m_world->hubPath(m_hub)))->GetPort(port);
            ASSERT_TRUE(pumpUntil([&] { return hubPort->GetDeviceType() == 5; }, std::chrono::seconds(20)))
                << "port " << port;
        }
    }
    // Start on every panel, until each has reported a result.
    void updateAll() {
        const std::size_t before = m_frame.results.size();
        for (auto& panel : m_panels) panel->SendMessage(ostrel::WM_PORT_PANEL_EVENT, ostrel::panelStart);
        const bool reported = pumpUntil([&] { return m_frame.results.size() >= before + chips; },
                                        std::chrono::seconds(120));
        ASSERT_TRUE(reported) << panelTexts();
    }

    // Serves the test thread's messages until `done` holds or the limit passes.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            drain();
        }
        return true;
    }
    static void drain() {
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    // A panel's read-back, in the run folder (the current directory).
    std::string dump(int panel) const {
        std::ifstream in(dumpName(panel), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::string dumpName(int panel) { return "dump" + std::to_string(panel) + ".bin"; }
    std::string panelTexts() const {
        std::string text;
        for (const auto& panel : m_panels) {
            const auto view = panel->GetView();
            text += platform::kernel::toUtf8(panel->GetName() + L": " + view.status + L" / " + view.result) + "\n";
        }
        return text;
    }

    const std::string m_firmware = firmware();
    // The tool's run folder, apart from the program folder.
    testsupport::CurrentDirectoryScope m_runFolder{m_dir.path() / "run"};
    ostrel::StandardOutputCapture m_output;
    std::shared_ptr<UsbWorld> m_world = std::make_shared<UsbWorld>(UsbTimings::fast());
    platform::desktop::DeviceBackendScope m_scope{m_world};
    HubId m_hub = 0;
    std::unique_ptr<DeviceManager> m_manager;
    ResultWindow m_frame;
    CPlayerProfile m_profile;
    std::vector<std::unique_ptr<CPortMgrDlg>> m_panels;
};

}  // namespace

TEST_P(ParallelUpdate, EveryChipIsUpdatedWhileTheOthersAre) {
    plugChipsAndOpen();
    waitForMonitoringPanels();
    // Every chip is known before the run starts, also one whose driver loaded while the
    // manager opened.
    waitForRomChips();

    updateAll();
    EXPECT_EQ(m_frame.results, std::vector<WPARAM>(chips, 1)) << panelTexts();
    for (int n = 0; n < chips; ++n) {
        SCOPED_TRACE(n);
        const auto view = m_panels[n]->GetView();
        EXPECT_EQ(view.result, L"Operations Complete");
        EXPECT_EQ(view.mainColor, CPortMgrDlg::green);
        EXPECT_TRUE(dump(n) == m_firmware);
        EXPECT_FALSE(std::filesystem::exists(profiles() / "Parallel" / "Op" / dumpName(n)));
        EXPECT_NE(m_world->modelAs<FinishedDevice>(m_hub, n + 1), nullptr);
    }
    EXPECT_TRUE(CPortMgrDlg::OperationsCompleted());
}

INSTANTIATE_TEST_SUITE_P(SleepScales, ParallelUpdate, ::testing::Values(0.01, 0.05, 0.2),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return "Scale" + std::to_string(static_cast<int>(info.param * 100)) + "Percent";
                         });

namespace {

// A production day in short: the operator replugs every port, Scan builds the panels and their
// operations afresh, Start updates every chip, and the run is stopped; over and over.
class UpdateCycles : public ParallelUpdate {
protected:
    void cycle() {
        for (int port = 1; port <= chips; ++port) {
            m_world->unplug(m_hub, port);
            m_world->plug(m_hub, port, std::make_unique<RomBulkModel>());
        }
        ASSERT_NO_FATAL_FAILURE(waitForRomChips());
        m_panels.clear();
        drain();
        ASSERT_NO_FATAL_FAILURE(createPanels());
        ASSERT_NO_FATAL_FAILURE(waitForMonitoringPanels());
        ASSERT_NO_FATAL_FAILURE(updateAll());
        for (auto& panel : m_panels) panel->SendMessage(ostrel::WM_PORT_PANEL_EVENT, ostrel::panelStop);
        ASSERT_TRUE(m_world->settle(std::chrono::seconds(20)));
        drain();
    }

    // What the device layer keeps: the objects of the devices its classes list, and the USB id
    // filters.
    struct Kept {
        std::size_t listedDevices = 0;
        std::size_t filters = 0;
    };
    Kept kept() {
        Kept counts;
        for (int type = 0; type <= 8; ++type) {
            DeviceClass* deviceClass = (*m_manager)[type];
            counts.listedDevices += deviceClass->Snapshot().size();
            counts.filters += deviceClass->GetUsbIds().size();
        }
        return counts;
    }
};

}  // namespace

TEST_P(UpdateCycles, WhatTheDeviceLayerKeepsDoesNotGrowWithTheChipsUpdated) {
    plugChipsAndOpen();
    ASSERT_NO_FATAL_FAILURE(waitForMonitoringPanels());
    ASSERT_NO_FATAL_FAILURE(waitForRomChips());
    // The first cycles fill what a cycle leaves behind: the chips' other identities.
    for (int n = 0; n < 2; ++n) ASSERT_NO_FATAL_FAILURE(cycle());
    const Kept settled = kept();
    for (int n = 0; n < 4; ++n) ASSERT_NO_FATAL_FAILURE(cycle());
    const Kept later = kept();
    EXPECT_EQ(later.listedDevices, settled.listedDevices) << "objects of listed devices";
    EXPECT_EQ(later.filters, settled.filters) << "USB id filters";
    EXPECT_EQ(m_frame.results, std::vector<WPARAM>(6 * chips, 1)) << panelTexts();
}

INSTANTIATE_TEST_SUITE_P(ShortSleeps, UpdateCycles, ::testing::Values(0.01));

namespace {

// Runs stopped as soon as they have begun, with the panels kept as they are between two Starts:
// each chip is left wherever its list had got, its updater's drive often among the devices, and
// the operator then replugs every chip, back in its ROM.
class StoppedRuns : public ParallelUpdate {
protected:
    // The updater's disks and volumes the classes list now, added to what was seen before.
    void collectStorage(std::vector<std::weak_ptr<Device>>& seen, std::set<std::wstring>& volumes) {
        for (const int type : {1, 2}) {
            for (const auto& device : (*m_manager)[type]->Snapshot()) {
                if (type == 2) volumes.insert(device->path.Get());
                const bool known = std::any_of(seen.begin(), seen.end(),
                                               [&](const auto& kept) { return kept.lock() == device; });
                if (!known) seen.push_back(device);
            }
        }
    }

    // Start; every chip's updater drive seen; Stop; every panel idle; every chip replugged in its
    // ROM. The disk and volume objects each run had.
    std::vector<std::weak_ptr<Device>> stoppedRun() {
        std::vector<std::weak_ptr<Device>> seen;
        std::set<std::wstring> volumes;
        for (auto& panel : m_panels) panel->SendMessage(ostrel::WM_PORT_PANEL_EVENT, ostrel::panelStart);
        const bool reached = pumpUntil(
            [&] {
                collectStorage(seen, volumes);
                return volumes.size() == static_cast<std::size_t>(chips);
            },
            std::chrono::seconds(120));
        EXPECT_TRUE(reached) << panelTexts();
        for (auto& panel : m_panels) panel->SendMessage(ostrel::WM_PORT_PANEL_EVENT, ostrel::panelStop);
        const bool idle = pumpUntil(
            [&] { return std::none_of(m_panels.begin(), m_panels.end(), [](const auto& panel) { return panel->IsBusy(); }); },
            std::chrono::seconds(120));
        EXPECT_TRUE(idle) << panelTexts();
        for (int port = 1; port <= chips; ++port) {
            m_world->unplug(m_hub, port);
            m_world->plug(m_hub, port, std::make_unique<RomBulkModel>());
        }
        EXPECT_TRUE(m_world->settle(std::chrono::seconds(20)));
        waitForRomChips();
        drain();
        return seen;
    }
};

}  // namespace

// The drive of a chip that left is the tool's no longer: a production day of stopped runs would
// otherwise keep every chip's updater disk and volume (with the volume's transfer buffer).
TEST_P(StoppedRuns, TheUpdaterDrivesOfChipsThatLeftAreLetGo) {
    plugChipsAndOpen();
    ASSERT_NO_FATAL_FAILURE(waitForMonitoringPanels());
    ASSERT_NO_FATAL_FAILURE(waitForRomChips());
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        const auto seen = stoppedRun();
        const auto kept = std::count_if(seen.begin(), seen.end(), [](const auto& device) { return !device.expired(); });
        EXPECT_EQ(kept, 0) << "disk and volume objects of chips that left";
        for (const int type : {1, 2}) EXPECT_TRUE((*m_manager)[type]->Snapshot().empty()) << "class " << type;
    }
}

INSTANTIATE_TEST_SUITE_P(ShortSleeps, StoppedRuns, ::testing::Values(0.01));
