/*
 * Holds the state of a settings page: three switches from the "Options" section, and the AutoPlay
 * switches with their list of drives. Setters change only the members and call Changed; the
 * settings are written in OnOK, while OnCancel reads the three switches again. The chosen drives
 * are kept twice, as check marks and as a string of letters, and SetDriveChecked keeps the two in
 * step.
 */
#include "tool/app/CConfigGeneralPage.h"

#include <algorithm>

#include "platform/desktop/AppSettings.h"
#include "tool/app/ToolStrings.h"

namespace {

platform::desktop::AppSettings& settings() { return platform::desktop::appSettings(); }

// Any number but 0 counts as on.
bool option(const wchar_t* section, const wchar_t* entry, int defaultValue) {
    return settings().getInt(section, entry, defaultValue) != 0;
}

}  // namespace

// OnOK writes the switches whether or not the page was ever initialised, so they must hold the
// stored values from the start.
CConfigGeneralPage::CConfigGeneralPage() {
    ReadOptions();
    m_caption = ostrel::loadString(ostrel::IDS_GENERAL);
}

// Section and entry names must match those in OnOK, or a saved switch would not be found again.
void CConfigGeneralPage::ReadOptions() {
    m_restrict = option(L"Options", L"Restrict Operations to Profile Devices", 1);
    m_eventLogging = option(L"Options", L"Enable Event Logging", 1);
    m_comStatus = option(L"Options", L"Enable COM port status msgs", 0);
}

std::wstring CConfigGeneralPage::GetText(int control) const {
    using namespace ostrel;
    switch (control) {
    case IDC_RESTRICT: return loadString(IDS_RESTRICT_OPERATIONS);
    case IDC_AUTOPLAY: return loadString(IDS_AUTOPLAY_REJECTION);
    case IDC_ALL_DRIVES: return loadString(IDS_ALL_DRIVES);
    case IDC_SELECT_DRIVES: return loadString(IDS_SELECT_DRIVES);
    case IDC_OPTIONS_GROUP: return loadString(IDS_OPTIONS);
    case IDC_AUTOPLAY_GROUP: return loadString(IDS_AUTOPLAY);
    case IDC_EVENT_LOGGING: return loadString(IDS_EVENT_LOGGING);
    case IDC_COM_STATUS: return L"Enable COM port status messages";
    default: return {};
    }
}

// Index 0 gives "A:" and 25 gives "Z:"; the range is not checked here.
std::wstring CConfigGeneralPage::DriveText(int index) {
    return std::wstring(1, static_cast<wchar_t>(L'A' + index)) + L":";
}

BOOL CConfigGeneralPage::OnInitDialog() {
    m_caption = ostrel::loadString(ostrel::IDS_GENERAL);
    // Check boxes a cancelled showing changed come back as the settings hold them.
    ReadOptions();
    m_autoPlay = option(L"AutoPlay", L"Enable AutoPlay Rejection", 1);
    m_allDrives = option(L"AutoPlay", L"Reject All Drives", 1);
    m_selectedDrives = settings().getString(L"AutoPlay", L"Selected Drives", L"");
    // Must come before the loop: SetDriveChecked returns early for a drive already checked, and
    // its letter, just erased, would be lost.
    m_driveChecked.fill(false);
    // Checking an item appends its letter again, so the text ends in list order.
    for (int i = 0; i < 26; ++i) {
        const wchar_t letter = static_cast<wchar_t>(L'A' + i);
        if (m_selectedDrives.find(letter) != std::wstring::npos) {
            // Erases every copy of the letter, so repeats vanish too: "CAC" becomes "CCA" after A
            // and "AC" after C.
            std::erase(m_selectedDrives, letter);
            SetDriveChecked(i, true);
        }
    }
    // Four rows below the stored position, and always a row of the list: the settings file may
    // hold any number.
    const long long row = static_cast<int>(settings().getInt(L"AutoPlay", L"Scroll Position", 0)) + 4LL;
    m_firstVisible = static_cast<int>(std::clamp(row, 0LL, static_cast<long long>(m_driveChecked.size()) - 1));
    return TRUE;
}

void CConfigGeneralPage::SetDriveChecked(int index, bool checked) {
    // Leaving when nothing changes keeps a letter from being appended twice.
    if (index < 0 || index >= 26 || m_driveChecked[static_cast<std::size_t>(index)] == checked) {
        return;
    }
    m_driveChecked[static_cast<std::size_t>(index)] = checked;
    const wchar_t letter = static_cast<wchar_t>(L'A' + index);
    if (checked) {
        m_selectedDrives += letter;
    } else {
        std::erase(m_selectedDrives, letter);
    }
    Changed();
}

// Unlike SetDriveChecked, this and the setters below call Changed even when the value stays the
// same.
void CConfigGeneralPage::SetRestrict(bool on) {
    m_restrict = on;
    Changed();
}

void CConfigGeneralPage::SetEventLogging(bool on) {
    m_eventLogging = on;
    Changed();
}

void CConfigGeneralPage::SetComStatus(bool on) {
    m_comStatus = on;
    Changed();
}

void CConfigGeneralPage::SetAutoPlayRejection(bool on) {
    m_autoPlay = on;
    Changed();
}

void CConfigGeneralPage::SetAllDrives(bool all) {
    m_allDrives = all;
    Changed();
}

void CConfigGeneralPage::OnOK() {
    settings().writeInt(L"Options", L"Restrict Operations to Profile Devices", m_restrict ? 1 : 0);
    settings().writeInt(L"Options", L"Enable Event Logging", m_eventLogging ? 1 : 0);
    settings().writeInt(L"Options", L"Enable COM port status msgs", m_comStatus ? 1 : 0);
}

// Only the three switches are read again here; the AutoPlay values are reloaded by the next
// OnInitDialog.
void CConfigGeneralPage::OnCancel() { ReadOptions(); }
