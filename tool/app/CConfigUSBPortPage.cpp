#include "tool/app/CConfigUSBPortPage.h"

#include "platform/desktop/AppSettings.h"
#include "platform/kernel/Format.h"

const int CConfigUSBPortPage::maximumChoices[4] = {4, 8, 12, 16};

CConfigUSBPortPage::CConfigUSBPortPage() {
    m_caption = L"USB Ports";
    // The stored value is read, and then every run starts with 4 (kept as it always was).
    (void)platform::desktop::appSettings().getInt(L"Options", L"MaxUSBPorts", 4);
    m_maximum = 4;
}

void CConfigUSBPortPage::OnMaximumChange(int maximum) {
    const int old = m_maximum;
    m_maximum = maximum;
    m_changed = true;
    if (maximum < old) {
        m_selectedCount = 0;
        m_slots.fill(Slot{});
    }
    Changed();
}

void CConfigUSBPortPage::OnOK() {
    auto& settings = platform::desktop::appSettings();
    if (m_changed) {
        settings.writeInt(L"Options", L"MaxUSBPorts", m_maximum);
        settings.writeInt(L"Options", L"EnabledPorts", m_selectedCount);
        for (int n = 0; n < slotCount; ++n) {
            const std::wstring section = platform::kernel::formatW(L"Panel %c", L'A' + n);
            const Slot& slot = m_slots[static_cast<std::size_t>(n)];
            settings.writeString(section, L"Hub Name", slot.hubPath);
            settings.writeInt(section, L"Hub Index", slot.portNumber);
        }
    }
    settings.writeInt(L"Options", L"Refresh", m_changed ? 1 : 0);
}

BOOL CConfigUSBPortPage::OnInitDialog() {
    // Each showing starts unchanged.
    m_changed = false;
    return TRUE;
}
