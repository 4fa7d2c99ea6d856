// The USB-port page over a simulated topology, through the real device manager: the tree it
// builds, checking and unchecking ports, maximum changes, what OK writes, the panels' own ports,
// and the tree following devices and hubs that come and go.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/desktop/DeviceBackend.h"
#include "platform/desktop/MessageBox.h"
#include "platform/kernel/Clock.h"
#include "sim/usb/FinishedDevice.h"
#include "sim/usb/RecoverySink.h"
#include "sim/usb/UsbWorld.h"
#include "tool/app/CConfigMgrSheet.h"
#include "tool/app/CMainFrame.h"
#include "tool/app/CPortMgrDlg.h"
#include "tool/app/ViewHost.h"
#include "tool/app/tests/ProfileFixture.h"
#include "tool/devices/DeviceManager.h"
#include "tool/devices/UsbHubMgr.h"

namespace {

using namespace sim::usb;
using Page = CConfigUSBPortPage;

class UsbPortPage : public ProfileFixture {
protected:
    UsbPortPage() {
        platform::kernel::setSleepScale(0.01);
        m_root = m_world->addController(4);
        m_world->plug(m_root, 1, std::make_unique<FinishedDevice>(0x1235, 0x0001, L"Sim Gadget"));
        m_external = m_world->addHub(m_root, 4, 4);
        m_world->settle(std::chrono::seconds(5));
        m_manager = std::make_unique<DeviceManager>();
        EXPECT_EQ(m_manager->Open(), 0u);
    }
    ~UsbPortPage() override {
        for (int i = 0; i < CConfigMgrSheet::pageCount; ++i) m_sheet.GetPage(i).Close(IDCANCEL);
        m_manager.reset();
        platform::kernel::setSleepScale(1.0);
    }

    Page& open() {
        m_sheet.ActivatePage(1);
        return m_sheet.UsbPage();
    }
    Page& page() { return m_sheet.UsbPage(); }

    std::wstring hubPath(HubId hub) { return usb::Hub::NormalizePath(m_world->hubPath(hub)); }

    // The index of the port item of `number` on `hub`, or -1.
    int item(HubId hub, int number) {
        const auto& items = page().Items();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].portNumber == number && items[i].hubPath == hubPath(hub)) return static_cast<int>(i);
        }
        return -1;
    }
    const Page::TreeItem& at(HubId hub, int number) {
        const int index = item(hub, number);
        EXPECT_GE(index, 0);
        return page().Items().at(static_cast<std::size_t>(index < 0 ? 0 : index));
    }
    void toggle(HubId hub, int number) { page().OnToggle(item(hub, number)); }
    int countInState(int state) {
        int count = 0;
        for (const auto& entry : page().Items()) count += entry.IsPort() && entry.state == state;
        return count;
    }

    // Serves the test thread's messages (the page's window lives here) until `done` holds.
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

    std::shared_ptr<UsbWorld> m_world = std::make_shared<UsbWorld>(UsbTimings::bench());
    platform::desktop::DeviceBackendScope m_scope{m_world};
    HubId m_root = 0;
    HubId m_external = 0;
    std::unique_ptr<DeviceManager> m_manager;
    CConfigMgrSheet m_sheet{L"Ostrel - Configuration"};
};

TEST_F(UsbPortPage, TheTreeShowsControllerHubsAndPortsWithWhatIsConnected) {
    open();
    const auto& items = page().Items();
    ASSERT_GE(items.size(), 3u + 4u + 4u);
    EXPECT_EQ(items[0].text, L"My Computer");
    EXPECT_EQ(items[1].text, L"Controller");
    EXPECT_EQ(items[1].parent, 0);
    EXPECT_EQ(items[2].parent, 1);
    EXPECT_EQ(items[2].state, Page::stateNotSelectable);  // the root hub
    EXPECT_EQ(at(m_root, 1).text, L"Port 1 (Unassigned) [Connected] Sim Gadget");
    EXPECT_EQ(at(m_root, 1).state, Page::stateFree);
    EXPECT_EQ(at(m_root, 2).text, L"Port 2 (Unassigned) [Not connected]");
    // The port that leads to the external hub, with that hub's ports below it.
    EXPECT_EQ(at(m_root, 4).state, Page::stateNotSelectable);
    EXPECT_EQ(at(m_root, 4).text.rfind(L"Port 4 - Hub ", 0), 0u) << at(m_root, 4).text;
    EXPECT_EQ(at(m_external, 1).parent, item(m_root, 4));
    EXPECT_EQ(at(m_external, 1).text, L"Port 1 (Unassigned) [Not connected]");
    // Nothing was assigned: the selected count follows the empty panels.
    EXPECT_EQ(page().GetSelectedCount(), 0);
}

// A chip in recovery mode behind the recovery driver can never run a list: its port is offered
// for no panel, with the reason, also once the panels are no longer all taken.
TEST_F(UsbPortPage, APortWithAChipInRecoveryModeIsNotOffered) {
    m_world->plug(m_root, 2, std::make_unique<sim::usb::RecoverySink>());
    ASSERT_TRUE(m_world->settle(std::chrono::seconds(5)));
    open();
    ASSERT_TRUE(pumpUntil([&] { return at(m_root, 2).text.find(L"[Connected]") != std::wstring::npos; }));
    EXPECT_EQ(at(m_root, 2).state, Page::stateNotSelectable);
    EXPECT_EQ(at(m_root, 2).text, L"Port 2 (Unassigned) [Connected] Recovery Device - in recovery mode behind the "
                                  L"recovery driver, which no operation loads");
    toggle(m_root, 2);
    EXPECT_EQ(at(m_root, 2).state, Page::stateNotSelectable);
    EXPECT_EQ(page().GetSelectedCount(), 0);
    // Filling every panel and freeing one again leaves it unoffered.
    for (const auto& [hub, number] : {std::pair{m_root, 1}, {m_root, 3}, {m_external, 1}, {m_external, 2}})
        toggle(hub, number);
    toggle(m_external, 2);
    EXPECT_EQ(at(m_root, 2).state, Page::stateNotSelectable);
    EXPECT_EQ(at(m_external, 3).state, Page::stateFree);
}

TEST_F(UsbPortPage, CheckingTheLastFreePanelDisablesTheOtherPortsUntilOneIsUnchecked) {
    open();
    const int freePorts = countInState(Page::stateFree);  // 3 on the root hub, 4 on the external one
    ASSERT_EQ(freePorts, 7);
    toggle(m_root, 1);
    EXPECT_EQ(at(m_root, 1).state, Page::stateAssigned);
    EXPECT_EQ(at(m_root, 1).text, L"Port 1 (Panel A) [Connected] Sim Gadget");
    toggle(m_root, 2);
    toggle(m_external, 2);  // the same number on another hub is another port
    EXPECT_EQ(at(m_root, 2).text, L"Port 2 (Panel B) [Not connected]");
    EXPECT_EQ(at(m_external, 2).text, L"Port 2 (Panel C) [Not connected]");
    EXPECT_EQ(page().GetSelectedCount(), 3);
    EXPECT_EQ(countInState(Page::stateFree), 4);

    toggle(m_external, 1);  // the fourth of four
    EXPECT_EQ(page().GetSelectedCount(), 4);
    EXPECT_EQ(countInState(Page::stateFree), 0);
    EXPECT_EQ(at(m_root, 3).state, Page::stateNotSelectable);
    toggle(m_root, 3);  // not selectable: nothing happens
    EXPECT_EQ(at(m_root, 3).state, Page::stateNotSelectable);
    EXPECT_EQ(page().GetSelectedCount(), 4);

    toggle(m_root, 2);  // unchecking one frees the others again, and panel B
    EXPECT_EQ(page().GetSelectedCount(), 3);
    EXPECT_EQ(countInState(Page::stateFree), 4);
    EXPECT_EQ(at(m_root, 4).state, Page::stateNotSelectable);  // a hub port stays as it is
    EXPECT_TRUE(page().GetSlot(1).empty());
    toggle(m_root, 3);
    EXPECT_EQ(at(m_root, 3).text, L"Port 3 (Panel B) [Not connected]");

    m_sheet.GetPage(1).Close(IDOK);
    auto& settings = platform::desktop::appSettings();
    EXPECT_EQ(settings.getInt(L"Options", L"Refresh", 0), 1u);
    EXPECT_EQ(settings.getInt(L"Options", L"EnabledPorts", 0), 4u);
    // The maximum was left as it was: it is not written.
    EXPECT_EQ(settings.getString(L"Options", L"MaxUSBPorts", L"<none>"), L"<none>");
    const struct {
        const wchar_t* panel;
        HubId hub;
        int port;
    } expected[] = {{L"Panel A", m_root, 1}, {L"Panel B", m_root, 3}, {L"Panel C", m_external, 2},
                    {L"Panel D", m_external, 1}};
    for (const auto& panel : expected) {
        EXPECT_EQ(settings.getString(panel.panel, L"Hub Name", L""), hubPath(panel.hub)) << panel.panel;
        EXPECT_EQ(static_cast<int>(settings.getInt(panel.panel, L"Hub Index", 0)), panel.port) << panel.panel;
    }
    // Only the panels whose ports were ticked or unticked are written.
    EXPECT_EQ(settings.getString(L"Panel E", L"Hub Index", L"<none>"), L"<none>");
}

TEST_F(UsbPortPage, LoweringTheMaximumFreesEveryPortAndRaisingItKeepsTheAssignment) {
    open();
    page().OnMaximumChange(8);
    for (int port : {1, 2, 3}) toggle(m_root, port);
    EXPECT_EQ(page().GetSelectedCount(), 3);
    page().OnMaximumChange(12);  // raising keeps all
    EXPECT_EQ(page().GetSelectedCount(), 3);
    EXPECT_EQ(at(m_root, 3).text, L"Port 3 (Panel C) [Not connected]");

    page().OnMaximumChange(4);  // lowering frees every port
    EXPECT_EQ(page().GetSelectedCount(), 0);
    EXPECT_EQ(countInState(Page::stateAssigned), 0);
    EXPECT_EQ(countInState(Page::stateFree), 7);
    EXPECT_EQ(at(m_root, 1).text, L"Port 1 (Unassigned) [Connected] Sim Gadget");
    for (int n = 0; n < Page::slotCount; ++n) EXPECT_TRUE(page().GetSlot(n).empty());

    // With four of four taken, a higher maximum lets the free ports be chosen again.
    for (int port : {1, 2, 3}) toggle(m_root, port);
    toggle(m_external, 1);
    EXPECT_EQ(countInState(Page::stateFree), 0);
    page().OnMaximumChange(8);
    EXPECT_EQ(countInState(Page::stateFree), 3);
    EXPECT_EQ(page().GetSelectedCount(), 4);
}

// Cancel applies nothing: the maximum and the count of selected ports are again what they were
// when the page opened.
TEST_F(UsbPortPage, CancelWritesNothingAndKeepsWhatThePageOpenedWith) {
    open();
    const int maximum = m_sheet.GetMaxPorts();
    const int selected = m_sheet.GetSelectedPorts();
    toggle(m_root, 2);
    page().OnMaximumChange(8);
    m_sheet.GetPage(1).Close(IDCANCEL);
    EXPECT_EQ(platform::desktop::appSettings().getInt(L"Options", L"Refresh", 7), 7u);
    EXPECT_EQ(m_sheet.GetMaxPorts(), maximum);
    EXPECT_EQ(m_sheet.GetSelectedPorts(), selected);
    EXPECT_TRUE(page().Items().empty());  // the page's window and tree are gone
}

TEST_F(UsbPortPage, DevicesAndHubsThatComeAndGoRenewTheTree) {
    open();
    toggle(m_root, 2);
    m_world->plug(m_root, 2, std::make_unique<FinishedDevice>(0x1235, 0x0001, L"Late Gadget"));
    ASSERT_TRUE(pumpUntil([&] { return at(m_root, 2).text == L"Port 2 (Panel A) [Connected] Late Gadget"; }))
        << at(m_root, 2).text;
    EXPECT_EQ(page().GetLastDeviceEvent(), DeviceManager::deviceArrival);
    m_world->unplug(m_root, 1);
    ASSERT_TRUE(pumpUntil([&] { return at(m_root, 1).text == L"Port 1 (Unassigned) [Not connected]"; }))
        << at(m_root, 1).text;

    // A hub plugged into port 3 rebuilds the tree with its ports, and the assignment stays.
    const std::size_t before = page().Items().size();
    const HubId third = m_world->addHub(m_root, 3, 2);
    ASSERT_TRUE(pumpUntil([&] { return page().Items().size() == before + 2 && item(third, 2) >= 0; }));
    EXPECT_EQ(at(m_root, 3).state, Page::stateNotSelectable);
    EXPECT_EQ(at(m_root, 2).state, Page::stateAssigned);
    m_world->removeHub(third);
    ASSERT_TRUE(pumpUntil([&] { return page().Items().size() == before && item(third, 1) < 0; }));
}

// The panels' own ports come from the main window: panel A's port shows as "(Panel A)",
// checked, and the same number on the other hub does not.
class ScriptedSheet : public ostrel::ViewHost {
public:
    int ShowSheetModal(CConfigMgrSheet&) override { return IDCANCEL; }
};

TEST_F(UsbPortPage, APanelsPortShowsCheckedWithItsLetter) {
    auto previous = ostrel::installViewHost(std::make_unique<ScriptedSheet>());
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &CWnd::AfxWndProc;
    windowClass.lpszClassName = L"CQsOstrelAppClass";
    RegisterClassW(&windowClass);
    auto& settings = platform::desktop::appSettings();
    settings.writeString(L"Panel A", L"Hub Name", hubPath(m_root));
    settings.writeInt(L"Panel A", L"Hub Index", 2);
    {
        CMainFrame frame;
        ASSERT_TRUE(frame.LoadFrame(&m_sheet, L"", nullptr, nullptr));
        ASSERT_TRUE(frame.Panels().front()->HasPort());
        open();
        EXPECT_EQ(at(m_root, 2).state, Page::stateAssigned);
        EXPECT_EQ(at(m_root, 2).text, L"Port 2 (Panel A) [Not connected]");
        EXPECT_EQ(at(m_external, 2).state, Page::stateFree);
        EXPECT_EQ(page().GetSelectedCount(), 1);
        EXPECT_FALSE(page().IsChanged());
        m_sheet.GetPage(1).Close(IDOK);
        EXPECT_EQ(settings.getInt(L"Options", L"Refresh", 7), 0u);
        frame.DestroyWindow();
    }
    UnregisterClassW(L"CQsOstrelAppClass", nullptr);
    ostrel::installViewHost(std::move(previous));
}

}  // namespace
