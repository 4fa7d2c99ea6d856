#pragma once
// The USB-port page of the configuration sheet: how many port panels the main window has (4, 8,
// 12 or 16) and which hub port each panel serves. The other windows read the maximum and the
// count of selected ports from it for the whole run. OK writes the assignment when the user
// changed it, and "Refresh" in any case.

#include <array>
#include <string>

#include "tool/app/CPropertyPage.h"

class CConfigUSBPortPage : public CPropertyPage {
public:
    static constexpr int IDC_MAXIMUM = 1129;
    static constexpr int IDC_MAXIMUM_LABEL = 1131;
    static constexpr int IDC_TREE = 1010;
    static constexpr int slotCount = 16;

    // Where a panel's port is: the hub's path and the port's number on it (empty and -1: none).
    struct Slot {
        std::wstring hubPath;
        int portNumber = -1;
        bool empty() const { return portNumber < 0; }
    };

    // "MaxUSBPorts" is read and then replaced by 4: every run starts with four panels.
    CConfigUSBPortPage();

    int GetMaximum() const { return m_maximum; }
    int GetSelectedCount() const { return m_selectedCount; }
    void SetSelectedCount(int count) { m_selectedCount = count; }
    bool IsChanged() const { return m_changed; }
    const Slot& GetSlot(int index) const { return m_slots[static_cast<std::size_t>(index)]; }
    // A selection change of the maximum combo.
    void OnMaximumChange(int maximum);
    static const int maximumChoices[4];

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

    int m_maximum = 4;
    int m_selectedCount = 4;
    bool m_changed = false;
    std::array<Slot, slotCount> m_slots{};
};
