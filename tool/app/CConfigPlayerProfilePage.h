#pragma once
// The profile page, first page of the configuration sheet. It finds the profiles (one folder each
// under "Profiles"), keeps them for the whole run (the rest of the tool reads the current one
// from here), lets the user choose the current profile, and shows its operations in an editable
// list: enable or disable them (one "UPDATE" operation at most), move them, and choose the command
// list of an update operation in place. OK writes back what the user changed in each valid profile,
// and nothing else, and stores the current profile's name; Cancel reads the profiles again from
// disk.

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tool/app/CComboOptionItem.h"
#include "tool/app/CConfigPlayerListCtrl.h"
#include "tool/app/CPlayerProfile.h"
#include "tool/app/CPropertyPage.h"

class CConfigPlayerProfilePage : public CPropertyPage {
public:
    static constexpr int IDC_PROFILE_COMBO = 1011;
    static constexpr int IDC_OPERATIONS_LABEL = 1013;
    static constexpr int IDC_OPERATION_LIST = 1043;
    static constexpr int IDC_STATUS_ICON = 1044;
    static constexpr int IDC_STATUS_TEXT = 1045;
    static constexpr int editableColumn = 3;

    enum StatusIcon { iconInformation = 0, iconWarning = 1, iconError = 2 };

    struct MenuItem {
        UINT id = 0;  // 0: a separator
        std::wstring text;
        bool enabled = false;
        bool checked = false;
    };

    CConfigPlayerProfilePage();
    ~CConfigPlayerProfilePage() override;

    // Scans the profiles folder; the number of profiles.
    int LoadProfiles();
    CPlayerProfile* GetCurrentProfile() const { return m_current; }
    // Below 0: the current profile; none past the end.
    CPlayerProfile* GetProfileAt(int index) const;
    // The profile a stored name names (as written, else as the Windows-1252 bytes of an older
    // settings file give it); none for an empty name or one no profile has.
    CPlayerProfile* FindProfile(const std::wstring& name) const;
    std::optional<std::wstring> GetProfileName(int index) const;
    int GetProfileCount() const { return static_cast<int>(m_profiles.size()); }
    // From the dialog bar: makes the named profile current; a change tells the panels.
    void SelectProfile(const std::wstring& name);
    // When the last load did not find the profile used last: what the user is told, naming the
    // profile taken instead; empty otherwise.
    const std::wstring& GetMissingProfileNote() const { return m_missingProfileNote; }
    // Whether the last OK met changes to the current profile's operations (written, or declined and
    // read again from the file): the panels' operations are then no longer the profile's.
    bool CurrentProfileEdited() const { return m_currentEdited; }
    // What the last OK could not write, one text per profile, each saying why and that the profile
    // stays as its file holds it; emptied by taking them.
    std::vector<std::wstring> TakeUnwritten() { return std::exchange(m_unwritten, {}); }
    // How the page tells the port panels that the current profile changed.
    void SetProfileChangedHandler(std::function<void()> handler) { m_profileChanged = std::move(handler); }

    // The view's events.
    void OnComboSelChange(int index);
    void OnItemSelected(int row);
    void OnItemDeselected();
    void OnListFocus(bool gained);
    void OnListClick(int row, int column, bool onCheckBox);
    void OnListSpace();
    std::vector<MenuItem> ContextMenu(int row) const;
    void OnCommand(UINT id);
    // A click in the options column opens the in-place editor on the selected row.
    CComboOptionItem* OpenEditor(int row);
    // The editor lost the focus.
    void CloseEditor();

    CConfigPlayerListCtrl& List() { return m_list; }
    CComboOptionItem* Editor() const { return m_editor.get(); }
    const std::vector<std::wstring>& ComboItems() const { return m_comboItems; }
    int ComboSelection() const { return m_comboSelection; }
    int GetStatusIcon() const { return m_statusIcon; }
    const std::wstring& GetStatusText() const { return m_statusText; }
    std::wstring GetText(int control) const;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void SetUpList();
    void ShowOperations(CPlayerProfile* profile);
    void ShowOperationStatus(const COpInfo* operation);
    void ShowProfileStatus();
    void Toggle();
    void Move(int direction);
    void RenewState(int row);
    void WriteOperations(CPlayerProfile& profile);
    std::wstring OptionsText(const COpInfo& operation) const;

    std::list<std::unique_ptr<CPlayerProfile>> m_profiles;
    CPlayerProfile* m_current = nullptr;
    std::wstring m_startName;
    std::wstring m_selectedName;
    CConfigPlayerListCtrl m_list;
    std::unique_ptr<CComboOptionItem> m_editor;
    std::vector<std::wstring> m_comboItems;
    int m_comboSelection = -1;
    int m_statusIcon = iconInformation;
    std::wstring m_statusText;
    std::function<void()> m_profileChanged;
    std::wstring m_missingProfileNote;
    bool m_currentEdited = false;
    std::vector<std::wstring> m_unwritten;
};
