/*
 * Edits which hub port each panel serves, and keeps that in two views: m_slots, indexed by panel,
 * and m_items, the flat tree the user clicks. OnInitDialog fills the slots from the saved
 * bindings, snapshots them in m_opened and builds the tree. Toggles and a new maximum then change
 * slots, items and count together, until OnOK writes the differences or OnCancel restores the
 * snapshot. Device notifications are posted to the window, where they rebuild the tree or refresh
 * its port items. Items and slots are matched by hub path and port number, so a rebuilt tree finds
 * its assignments again.
 */
#include "tool/app/CConfigUSBPortPage.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "platform/desktop/AppSettings.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/Threads.h"
#include "tool/app/CMainFrame.h"
#include "tool/app/CPortMgrDlg.h"
#include "tool/app/ToolStrings.h"
#include "tool/devices/DeviceText.h"
#include "tool/devices/UsbHubMgr.h"

namespace {

using platform::kernel::formatW;

DeviceManager* runningManager() { return dynamic_cast<DeviceManager*>(DeviceDirectory::Current()); }

DeviceClass* deviceClass(int type) {
    DeviceDirectory* directory = DeviceDirectory::Current();
    return directory ? directory->ClassOfType(type) : nullptr;
}

std::shared_ptr<usb::Hub> findHub(const std::wstring& path) {
    // The cast gives null for a null class too, so the one test below covers a missing directory,
    // a missing class and a class of another kind.
    auto* hubs = dynamic_cast<usb::HubMgr*>(deviceClass(7));
    return hubs ? hubs->FindHubByPath(path) : nullptr;
}

// The hub plugged into a port: the hub object whose property parent the port became.
std::shared_ptr<usb::Hub> hubBehind(usb::Port& port) {
    DeviceClass* hubs = deviceClass(7);
    if (!hubs) return nullptr;
    for (const auto& device : hubs->Devices()) {
        if (device->GetParent() == &port) return std::dynamic_pointer_cast<usb::Hub>(device);
    }
    return nullptr;
}

// The main window's frame, when it exists.
CMainFrame* mainFrame() {
    CMainFrame* frame = nullptr;
    // Returning FALSE ends the enumeration at the first frame found. A window with no permanent
    // CWnd object gives null, which the cast passes on, and the search continues.
    EnumWindows(
        [](HWND window, LPARAM found) -> BOOL {
            auto* object = dynamic_cast<CMainFrame*>(CWnd::FromHandlePermanent(window));
            if (object) *reinterpret_cast<CMainFrame**>(found) = object;
            return object ? FALSE : TRUE;
        },
        reinterpret_cast<LPARAM>(&frame));
    return frame;
}

// The port a panel is bound to, as its binding is saved.
std::shared_ptr<usb::Port> boundPort(const CPortMgrDlg& panel) {
    if (!panel.HasPort()) return nullptr;
    auto& settings = platform::desktop::appSettings();
    const auto hub = findHub(settings.getString(panel.GetName(), L"Hub Name", L""));
    // Without a saved index the lookup asks for port -1, the number an empty slot carries.
    return hub ? hub->FindPort(static_cast<int>(settings.getInt(panel.GetName(), L"Hub Index", -1))) : nullptr;
}

}  // namespace

const int CConfigUSBPortPage::maximumChoices[4] = {4, 8, 12, 16};

CConfigUSBPortPage::CConfigUSBPortPage() {
    m_caption = L"USB Ports";
    // The number of panels the page was left at holds for the next run too: a tool driven from
    // standard input has no other way to more than four. Anything the page does not offer gives 4,
    // said where the user looks, or the missing panels would be a riddle.
    const std::wstring stored = platform::desktop::appSettings().getString(L"Options", L"MaxUSBPorts", L"");
    // Nothing stored is no problem to report: the maximum keeps its initial 4 and the problem text
    // stays empty.
    if (stored.empty()) return;
    if (const auto maximum = offeredMaximum(stored)) {
        m_maximum = *maximum;
        return;
    }
    m_maximumProblem = formatW(L"MaxUSBPorts=%s in the settings file is not 4, 8, 12 or 16 (\"Maximum USB ports "
                               L"enabled\" on the USB Ports page): the tool shows %d panels.",
                               stored.c_str(), m_maximum);
}

std::optional<int> CConfigUSBPortPage::offeredMaximum(const std::wstring& text) {
    for (const int choice : maximumChoices) {
        // Compares whole texts, not numbers: "8" is accepted, while "08" or "8 " is not.
        if (text == std::to_wstring(choice)) return choice;
    }
    return std::nullopt;
}

void CConfigUSBPortPage::OnMaximumChange(int maximum) {
    const int old = m_maximum;
    // Must be set before the items are updated below, because UpdatePortItem searches only the
    // first m_maximum slots.
    m_maximum = maximum;
    m_changed = true;
    // Lowering the maximum drops every assignment, even those that would still fit: going from 12
    // to 8 with ports on panels A and B leaves both panels empty.
    if (maximum < old) {
        // Every port item is free again: no slot holds a port.
        m_selectedCount = 0;
        m_slots.fill(Slot{});
        UpdateAllPortItems();
    } else if (m_selectedCount < m_maximum) {
        // More panels than ports given: the free ports can be chosen again.
        MarkFreePorts(false);
    }
    Changed();
}

void CConfigUSBPortPage::OnOK() {
    // Only what the user changed is written: a panel the page left alone keeps its binding as
    // the settings hold it.
    auto& settings = platform::desktop::appSettings();
    if (m_maximum != m_opened.maximum) settings.writeInt(L"Options", L"MaxUSBPorts", m_maximum);
    if (m_selectedCount != m_opened.selectedCount) settings.writeInt(L"Options", L"EnabledPorts", m_selectedCount);
    // Runs over all 16 slots, not just the first m_maximum, so that a panel emptied by lowering
    // the maximum has its old binding overwritten.
    for (int n = 0; n < slotCount; ++n) {
        const auto index = static_cast<std::size_t>(n);
        const Slot& slot = m_slots[index];
        if (slot.SamePlace(m_opened.slots[index])) continue;
        // Slot 0 is "Panel A" and slot 15 is "Panel P". An emptied slot writes an empty hub name
        // and index -1.
        const std::wstring section = formatW(L"Panel %c", L'A' + n);
        settings.writeString(section, L"Hub Name", slot.hubPath);
        settings.writeInt(section, L"Hub Index", slot.portNumber);
    }
    // Written even when it is 0, so that a 1 left by an earlier OK does not persist.
    settings.writeInt(L"Options", L"Refresh", m_changed ? 1 : 0);
}

void CConfigUSBPortPage::OnCancel() {
    m_maximum = m_opened.maximum;
    m_selectedCount = m_opened.selectedCount;
    m_slots = m_opened.slots;
    m_changed = false;
}

BOOL CConfigUSBPortPage::OnInitDialog() {
    // Each showing starts unchanged, from the ports the panels hold now: every bound panel
    // shows, wherever it stands among the panels.
    m_changed = false;
    CMainFrame* frame = mainFrame();
    int count = 0;
    for (int n = 0; n < slotCount; ++n) {
        Slot& slot = m_slots[static_cast<std::size_t>(n)];
        // Cleared before the tests below, so a slot beyond the maximum or without a found port
        // ends up empty instead of keeping its content from an earlier showing.
        slot = Slot{};
        if (!frame || n >= m_maximum) continue;
        const auto& panels = frame->Panels();
        if (static_cast<std::size_t>(n) >= panels.size()) continue;
        if (const auto port = boundPort(*panels[static_cast<std::size_t>(n)])) {
            slot = Slot{port, port->GetHubPath(), port->GetIndex()};
            ++count;
        }
    }
    m_selectedCount = count;
    // Taken before BuildTree, which may already put newer port objects into the slots and set
    // m_changed.
    m_opened = Kept{m_maximum, m_selectedCount, m_slots};
    if (DeviceManager* manager = runningManager()) {
        // The manager calls on its own thread: the notification only travels to this window.
        HWND window = GetSafeHwnd();
        // Captures the window handle by value and not the page, so the manager's thread never
        // touches page members. Registering before BuildTree means that a change during the build
        // waits in the message queue and is applied afterwards.
        m_listener = manager->Register(DeviceManager::NotifyFunctor([window](const DeviceClass::NotifyStruct& record) {
                                           PostMessageW(window, WM_PAGE_DEVICE_EVENT,
                                                        static_cast<WPARAM>(record.event), 0);
                                           return 0;
                                       }),
                                       0, 0);
    }
    BuildTree();
    return TRUE;
}

void CConfigUSBPortPage::OnDestroy() {
    m_items.clear();
    if (m_listener) {
        if (DeviceManager* manager = runningManager()) manager->Unregister(m_listener);
        m_listener = nullptr;
    }
}

LRESULT CConfigUSBPortPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAGE_DEVICE_EVENT) {
        OnDeviceEvent(static_cast<int>(wParam));
        return 0;
    }
    return CPropertyPage::WindowProc(message, wParam, lParam);
}

void CConfigUSBPortPage::BuildTree() {
    m_items.clear();
    // The tip is an index into the items just cleared, and would point at another item after the
    // rebuild.
    m_tipItem = -1;
    DeviceClass* controllers = deviceClass(6);
    const DeviceList found = controllers ? controllers->Devices() : DeviceList{};
    if (!found.empty()) {
        // The computer is item 0, which is why each controller below is added with parent 0.
        m_items.push_back(TreeItem{-1, ostrel::loadString(ostrel::IDS_MY_COMPUTER), {}, 0, stateNone, noSlot});
        for (const auto& device : found) {
            auto* controller = dynamic_cast<usb::Controller*>(device.get());
            if (!controller) continue;
            m_items.push_back(TreeItem{0, ostrel::loadString(ostrel::IDS_CONTROLLER), {}, 0, stateNone, noSlot});
            const int controllerItem = static_cast<int>(m_items.size()) - 1;
            const auto root = controller->GetRootHub();
            // A controller without a root hub stays in the tree as an item with no children.
            if (!root) continue;
            m_items.push_back(TreeItem{controllerItem, root->GetName(), root->path.Get(), 0, stateNotSelectable, noSlot});
            AddPorts(*root, static_cast<int>(m_items.size()) - 1);
        }
        // UpdatePortItem knows nothing of the count and leaves unassigned ports free, so a full
        // selection has to be applied once all items exist.
        if (m_selectedCount == m_maximum) MarkFreePorts(true);
    }
    m_lastDeviceEvent = 0;
    Changed();
}

// Adds a hub's ports depth first. A port with a hub behind it stands for that hub, which gets no
// item of its own: if the root hub is item 2 and its second port is item 4, the ports of the hub
// behind that port have parent 4.
void CConfigUSBPortPage::AddPorts(usb::Hub& hub, int hubItem) {
    for (int number = 1; number <= hub.GetPortCount(); ++number) {
        const auto port = hub.FindPort(number);
        if (!port) continue;
        TreeItem item{hubItem, port->GetText(), hub.path.Get(), number, stateNone, noSlot};
        UpdatePortItem(item);
        // Pushed before the recursion, which takes the last index as the parent and keeps parents
        // ahead of their children.
        m_items.push_back(item);
        if (port->IsHub()) {
            if (const auto below = hubBehind(*port)) AddPorts(*below, static_cast<int>(m_items.size()) - 1);
        }
    }
}

// Looks the port up afresh on each call, so an item holds no port object alive; null means that
// the hub or the port is gone.
std::shared_ptr<usb::Port> CConfigUSBPortPage::PortOf(const TreeItem& item) const {
    if (!item.IsPort()) return nullptr;
    const auto hub = findHub(item.hubPath);
    return hub ? hub->FindPort(item.portNumber) : nullptr;
}

void CConfigUSBPortPage::UpdatePortItem(TreeItem& item) {
    const auto port = PortOf(item);
    // An item whose port is gone keeps its last state and text.
    if (!port) return;
    if (port->IsHub()) {
        item.slot = noSlot;
        item.state = stateNotSelectable;
        const auto below = hubBehind(*port);
        item.text = below ? formatW(ostrel::loadString(ostrel::IDS_HUB_PORT).c_str(), item.portNumber, below->GetIndex())
                          : std::wstring(L"DISABLED");
        return;
    }
    item.slot = noSlot;
    item.state = stateFree;
    for (int n = 0; n < m_maximum; ++n) {
        Slot& slot = m_slots[static_cast<std::size_t>(n)];
        // An empty slot has number -1 and cannot match, since port items count from 1.
        if (slot.portNumber != item.portNumber || !devicetext::equalNoCase(slot.hubPath, item.hubPath)) continue;
        // The same place can come back with a new port object. The slot takes it over, and the
        // page counts as changed although the user did nothing.
        if (slot.port != port) {
            slot.port = port;
            m_changed = true;
        }
        item.slot = n;
        item.state = stateAssigned;
        break;
    }
    // A chip behind the recovery driver can never run a list: its port is no panel's to take.
    if (item.state == stateFree && InRecoveryMode(*port)) item.state = stateNotSelectable;
    item.text = PortText(item, *port);
}

bool CConfigUSBPortPage::InRecoveryMode(usb::Port& port) {
    // The type counts only while the port reports status 1, the value PortText shows as connected.
    return port.GetConnectionStatus() == 1 && port.GetDeviceType() == recoveryDeviceType;
}

std::wstring CConfigUSBPortPage::PortText(const TreeItem& item, usb::Port& port) const {
    // The panel letter comes from the slot index: slot 2 gives L'A' + 2, which is C.
    const std::wstring label = item.slot == noSlot
                                   ? ostrel::loadString(ostrel::IDS_PANEL_UNASSIGNED_LABEL)
                                   : formatW(ostrel::loadString(ostrel::IDS_PANEL_LABEL).c_str(), L'A' + item.slot);
    if (port.GetConnectionStatus() != 1) {
        return formatW(L"Port %d %ls [Not connected]", item.portNumber, label.c_str());
    }
    std::wstring text = formatW(L"Port %d %ls [Connected] ", item.portNumber, label.c_str());
    const auto device = port.GetDevice();
    if (!device) return text + L"Unknown";
    if (device->GetDeviceType() == 2) {
        return text + port.GetDeviceDescription() + formatW(L" (%ls)", port.GetDriveLetters().c_str());
    }
    if (item.slot == noSlot && InRecoveryMode(port)) {
        return text + port.GetDeviceDescription() +
               L" - in recovery mode behind the recovery driver, which no operation loads";
    }
    return text + port.GetDeviceDescription();
}

void CConfigUSBPortPage::UpdateAllPortItems() {
    for (TreeItem& item : m_items) {
        if (item.IsPort()) UpdatePortItem(item);
    }
}

void CConfigUSBPortPage::MarkFreePorts(bool full) {
    for (TreeItem& item : m_items) {
        if (!item.IsPort()) continue;
        if (full && item.state == stateFree) {
            item.state = stateNotSelectable;
        } else if (!full && item.state == stateNotSelectable) {
            // Hub ports and recovery ports carry the same state as ports barred by a full
            // selection, so the reason is worked out again from the port. An item whose port is
            // not found stays barred.
            const auto port = PortOf(item);
            if (port && !port->IsHub() && !InRecoveryMode(*port)) item.state = stateFree;
        }
    }
}

void CConfigUSBPortPage::OnRightButton(bool down, int item) {
    const int tip = down && item >= 0 && item < static_cast<int>(m_items.size()) ? item : -1;
    if (tip == m_tipItem) {
        return;
    }
    m_tipItem = tip;
    Changed();
}

std::wstring CConfigUSBPortPage::GetTipText() const {
    return m_tipItem >= 0 && m_tipItem < static_cast<int>(m_items.size())
               ? m_items[static_cast<std::size_t>(m_tipItem)].text
               : std::wstring();
}

void CConfigUSBPortPage::OnToggle(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_items.size()) return;
    Sleep(250);
    TreeItem& item = m_items[static_cast<std::size_t>(index)];
    const auto port = PortOf(item);
    if (!port) return;
    if (item.state == stateFree) {
        item.state = stateAssigned;
        item.slot = noSlot;
        // Takes the lowest empty slot, so gaps fill first: with A and C taken, the port goes to B.
        for (int n = 0; n < m_maximum; ++n) {
            Slot& slot = m_slots[static_cast<std::size_t>(n)];
            if (!slot.empty()) continue;
            slot = Slot{port, port->GetHubPath(), port->GetIndex()};
            item.slot = n;
            break;
        }
        m_changed = true;
        if (m_selectedCount != m_maximum) ++m_selectedCount;
        // This item is already marked assigned, so only the remaining free ports are barred.
        if (m_selectedCount == m_maximum) MarkFreePorts(true);
    } else if (item.state == stateAssigned) {
        item.state = stateFree;
        if (item.slot != noSlot) m_slots[static_cast<std::size_t>(item.slot)] = Slot{};
        item.slot = noSlot;
        m_changed = true;
        --m_selectedCount;
        // Other ports were barred only at the full count, so only the step down from it releases
        // them: with a maximum of 4, going from 4 to 3 does, going from 3 to 2 does not.
        if (m_selectedCount == m_maximum - 1) MarkFreePorts(false);
    } else {
        return;
    }
    // Comes after the slot is settled, because the label is built from item.slot.
    item.text = PortText(item, *port);
    Changed();
}

void CConfigUSBPortPage::OnDeviceEvent(int event) {
    // A hub coming or going changes which items exist, so a refresh of the present ones would not
    // do.
    if (event == DeviceManager::hubArrival || event == DeviceManager::hubRemoval) {
        BuildTree();
        return;
    }
    if (event < DeviceManager::deviceArrival || event > DeviceManager::volumeRemoval) return;
    UpdateAllPortItems();
    // The update above has set unassigned ports back to free, so the full selection must be
    // applied again.
    if (m_selectedCount == m_maximum) MarkFreePorts(true);
    m_lastDeviceEvent = event;
    Changed();
}
