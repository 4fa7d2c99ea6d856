#pragma once
// The USB-port page of the configuration sheet: how many port panels the main window has (4, 8,
// 12 or 16) and which hub port each panel serves. The PC's controllers, hubs and ports show as a
// tree whose port items the user checks to give a port to the next free panel. The other windows
// read the maximum and the count of selected ports from it for the whole run. OK writes what the
// user changed (the maximum, the ports ticked or unticked), and "Refresh" in any case.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tool/app/CPropertyPage.h"
#include "tool/devices/DeviceManager.h"

namespace usb {
class Hub;
class Port;
}  // namespace usb

class CConfigUSBPortPage : public CPropertyPage {
public:
    static constexpr int IDC_MAXIMUM = 1129;
    static constexpr int IDC_MAXIMUM_LABEL = 1131;
    static constexpr int IDC_TREE = 1010;
    static constexpr int slotCount = 16;
    static constexpr int noSlot = 255;
    // A device notification handed from the device manager's thread to the page's window.
    static constexpr UINT WM_PAGE_DEVICE_EVENT = WM_USER + 0x215;

    // The state image of a tree item.
    enum ItemState { stateNone = 0, stateFree = 1, stateAssigned = 2, stateNotSelectable = 3 };

    // One tree item: where it sits and what it shows. Items name their hub by path, so that a hub
    // gone from the bus before the tree hears of it is simply not found.
    struct TreeItem {
        int parent = -1;
        std::wstring text;
        std::wstring hubPath;  // empty: the computer or a controller
        int portNumber = 0;    // 0: the hub itself
        int state = stateNone;
        int slot = noSlot;
        bool IsPort() const { return !hubPath.empty() && portNumber > 0; }
    };

    // Where a panel's port is: the port object (held, with its hub), its hub's path and its
    // number on it.
    struct Slot {
        std::shared_ptr<usb::Port> port;
        std::wstring hubPath;
        int portNumber = -1;
        bool empty() const { return portNumber < 0; }
        // Both name the same hub port (or both none).
        bool SamePlace(const Slot& other) const {
            return portNumber == other.portNumber && (empty() || hubPath == other.hubPath);
        }
    };

    // "MaxUSBPorts" gives the maximum when it is one the page offers, else 4.
    CConfigUSBPortPage();

    int GetMaximum() const { return m_maximum; }
    // What was wrong with the stored "MaxUSBPorts" and what is used in its place; empty when
    // nothing was.
    const std::wstring& GetMaximumProblem() const { return m_maximumProblem; }
    int GetSelectedCount() const { return m_selectedCount; }
    void SetSelectedCount(int count) { m_selectedCount = count; }
    bool IsChanged() const { return m_changed; }
    const Slot& GetSlot(int index) const { return m_slots[static_cast<std::size_t>(index)]; }
    // A selection change of the maximum combo.
    void OnMaximumChange(int maximum);
    static const int maximumChoices[4];

    // The tree, parents before their children.
    const std::vector<TreeItem>& Items() const { return m_items; }
    // A click on an item's state image, or the space key on the selected item.
    void OnToggle(int item);
    // The last device notification applied (0 after a rebuild).
    int GetLastDeviceEvent() const { return m_lastDeviceEvent; }
    // The tree's tips are off but while the right button is held over an item (-1: over none);
    // the tip shows the item's whole text.
    void OnRightButton(bool down, int item);
    int GetTipItem() const { return m_tipItem; }
    std::wstring GetTipText() const;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    // Applies nothing: the maximum, the count and the slots are again what they were when the page
    // opened.
    void OnCancel() override;
    void OnDestroy() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void BuildTree();
    void AddPorts(usb::Hub& hub, int hubItem);
    // The item's state and text from the port as it is now.
    void UpdatePortItem(TreeItem& item);
    std::wstring PortText(const TreeItem& item, usb::Port& port) const;
    void UpdateAllPortItems();
    // All free ports become not selectable (every panel taken), or the reverse.
    void MarkFreePorts(bool full);
    void OnDeviceEvent(int event);
    // The choice of the maximum combo that `text` names, if any.
    static std::optional<int> offeredMaximum(const std::wstring& text);
    std::shared_ptr<usb::Port> PortOf(const TreeItem& item) const;
    // The device class of a chip behind the recovery driver.
    static constexpr int recoveryDeviceType = 0;
    // The port holds a chip in recovery mode behind the recovery driver, which no operation
    // loads.
    static bool InRecoveryMode(usb::Port& port);

    int m_maximum = 4;
    std::wstring m_maximumProblem;
    int m_selectedCount = 4;
    bool m_changed = false;
    int m_lastDeviceEvent = 0;
    int m_tipItem = -1;
    std::array<Slot, slotCount> m_slots{};
    // What the page held when it opened, for Cancel.
    struct Kept {
        int maximum = 4;
        int selectedCount = 4;
        std::array<Slot, slotCount> slots{};
    } m_opened;
    std::vector<TreeItem> m_items;
    DeviceManager::ObserverHandle m_listener = nullptr;
};
