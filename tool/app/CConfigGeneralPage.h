#pragma once
// The general page of the configuration sheet: the option switches (restrict operations to the
// profile's devices, event logging, COM port status messages) and the AutoPlay rejection with
// its drive list. OK writes the three options; the AutoPlay values are only read. Each showing
// starts from the settings, and Cancel leaves them as they are.

#include <array>
#include <string>

#include "tool/app/CPropertyPage.h"

class CConfigGeneralPage : public CPropertyPage {
public:
    static constexpr int IDC_RESTRICT = 1057;
    static constexpr int IDC_AUTOPLAY = 1009;
    static constexpr int IDC_ALL_DRIVES = 1051;
    static constexpr int IDC_SELECT_DRIVES = 1052;
    static constexpr int IDC_DRIVE_LIST = 1053;
    static constexpr int IDC_EVENT_LOGGING = 1073;
    static constexpr int IDC_COM_STATUS = 1178;
    static constexpr int IDC_OPTIONS_GROUP = 3161;
    static constexpr int IDC_AUTOPLAY_GROUP = 3163;

    // Reads the three options from the settings.
    CConfigGeneralPage();

    // The check boxes (the view's clicks).
    void SetRestrict(bool on);
    void SetEventLogging(bool on);
    void SetComStatus(bool on);
    void SetAutoPlayRejection(bool on);
    void SetAllDrives(bool all);
    // A drive item's check box changed.
    void SetDriveChecked(int index, bool checked);

    bool GetRestrict() const { return m_restrict; }
    bool GetEventLogging() const { return m_eventLogging; }
    bool GetComStatus() const { return m_comStatus; }
    bool GetAutoPlayRejection() const { return m_autoPlay; }
    bool GetAllDrives() const { return m_allDrives; }
    bool IsDriveChecked(int index) const { return m_driveChecked[static_cast<std::size_t>(index)]; }
    bool AreRadiosEnabled() const { return m_autoPlay; }
    bool IsDriveListEnabled() const { return m_autoPlay && !m_allDrives; }
    const std::wstring& GetSelectedDrives() const { return m_selectedDrives; }
    int GetFirstVisibleDrive() const { return m_firstVisible; }
    std::wstring GetText(int control) const;
    static std::wstring DriveText(int index);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    // The three options as the settings hold them.
    void ReadOptions();

    bool m_restrict = true;
    bool m_eventLogging = true;
    bool m_comStatus = false;
    bool m_autoPlay = true;
    bool m_allDrives = true;
    std::wstring m_selectedDrives;
    std::array<bool, 26> m_driveChecked{};
    int m_firstVisible = 0;
};
