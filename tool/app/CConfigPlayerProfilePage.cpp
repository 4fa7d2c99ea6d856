/*
 * Keeps the loaded profiles and a pointer to the current one, and carries the user's edits from
 * the list to the profiles and on to disk. LoadProfiles fills the set; OnInitDialog copies the
 * names to the combo box and the current profile's operations to the list. Clicks and commands
 * then change the COpInfo objects in memory and update the list to match. OnOK writes the edits,
 * OnCancel loads the profiles again. The list rows, the update index and the editor refer to
 * operations by row number, so a change of order has to renew them together.
 */
#include "tool/app/CConfigPlayerProfilePage.h"

#include "platform/desktop/AnsiText.h"
#include "platform/desktop/AppSettings.h"
#include "platform/files/FileApi.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/UniqueHandle.h"
#include "tool/app/OperationType.h"
#include "tool/app/OstrelMessages.h"
#include "tool/app/ProfilePaths.h"
#include "tool/app/ToolStrings.h"
#include "tool/app/UCL.h"

namespace {

using namespace ostrel;
using platform::kernel::formatW;

struct FindCloser {
    void operator()(HANDLE search) const { FindClose(search); }
};

std::wstring storedProfileName() {
    return platform::desktop::appSettings().getString(L"Player Profile", L"Player Description", L"");
}

// File entries of these kinds are not copied files; the list leaves them out.
bool isCopiedFile(int kind) { return kind != 2 && kind != 5; }

}  // namespace

CConfigPlayerProfilePage::CConfigPlayerProfilePage() { m_caption = loadString(IDS_PROFILES); }

CConfigPlayerProfilePage::~CConfigPlayerProfilePage() = default;

int CConfigPlayerProfilePage::LoadProfiles() {
    // The name is copied before the profiles are deleted, since m_current points at one of them.
    // At the first load there is no current profile, and the name stored in the settings is used.
    const std::wstring keep = m_current ? m_current->GetName() : storedProfileName();
    m_current = nullptr;
    m_editor.reset();
    m_profiles.clear();
    const std::wstring root = CPlayerProfile().GetRoot();
    WIN32_FIND_DATAW found{};
    // The pattern "*." finds names without an extension, so a folder with a dot in its name, such
    // as "Set.old", is not loaded.
    platform::UniqueHandle<FindCloser> search(FindFirstFileW((root + L"*.").c_str(), &found));
    if (search) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L".." || !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                continue;
            }
            auto profile = std::make_unique<CPlayerProfile>();
            profile->Load(name);
            m_profiles.push_back(std::move(profile));
        } while (FindNextFileW(search.get(), &found));
    }
    // FindProfile gives null for an empty name, so with nothing stored the first profile found
    // becomes current and no note is made.
    m_current = FindProfile(keep);
    const bool kept = m_current != nullptr;
    if (!m_current && !m_profiles.empty()) {
        m_current = m_profiles.front().get();
    }
    m_missingProfileNote.clear();
    // With "A" remembered and only "B" on disk, m_current is B and kept is false, so the second
    // text names both. With no profile at all the first text is used; that case is tested first
    // because the second text reads the current profile's name.
    if (!keep.empty() && !m_current) {
        m_missingProfileNote = formatW(L"The profile \"%s\" used last is not in %s any more, nor is any other profile.",
                                       keep.c_str(), shownPath(root).c_str());
    } else if (!keep.empty() && !kept) {
        // Another profile runs now: said where the user looks, never silently.
        m_missingProfileNote =
            formatW(L"The profile \"%s\" used last is not in %s any more: the tool uses the profile \"%s\" instead.",
                    keep.c_str(), shownPath(root).c_str(), m_current->GetName().c_str());
    }
    Changed();
    return GetProfileCount();
}

CPlayerProfile* CConfigPlayerProfilePage::FindProfile(const std::wstring& name) const {
    if (name.empty()) return nullptr;
    // An older settings file may name it in Windows-1252: bytes that are no UTF-8.
    for (const std::wstring& spelling : {name, platform::desktop::keptBytesAsWindows1252(name)}) {
        for (const auto& profile : m_profiles) {
            if (profile->GetName() == spelling) return profile.get();
        }
    }
    return nullptr;
}

CPlayerProfile* CConfigPlayerProfilePage::GetProfileAt(int index) const {
    if (index < 0) {
        return m_current;
    }
    for (const auto& profile : m_profiles) {
        if (index-- == 0) {
            return profile.get();
        }
    }
    return nullptr;
}

std::optional<std::wstring> CConfigPlayerProfilePage::GetProfileName(int index) const {
    // Stopped here because GetProfileAt takes a negative index for the current profile.
    if (index < 0) {
        return std::nullopt;
    }
    const CPlayerProfile* profile = GetProfileAt(index);
    return profile ? std::optional<std::wstring>(profile->GetName()) : std::nullopt;
}

void CConfigPlayerProfilePage::SelectProfile(const std::wstring& name) {
    for (const auto& profile : m_profiles) {
        if (profile->GetName() == name && profile.get() != m_current) {
            // Set before the handler runs, so that a handler asking for the current profile gets
            // the new one.
            m_current = profile.get();
            if (m_profileChanged) {
                m_profileChanged();
            }
            Changed();
            return;
        }
    }
}

std::wstring CConfigPlayerProfilePage::GetText(int control) const {
    return control == IDC_OPERATIONS_LABEL ? loadString(IDS_OPERATIONS_LABEL) : std::wstring();
}

BOOL CConfigPlayerProfilePage::OnInitDialog() {
    m_caption = loadString(IDS_PROFILES);
    // WriteOperations only ever sets this flag, so without the reset an earlier OK would still
    // count.
    m_currentEdited = false;
    m_comboItems.clear();
    m_comboSelection = -1;
    if (!m_profiles.empty()) {
        int index = 0;
        for (const auto& profile : m_profiles) {
            m_comboItems.push_back(profile->GetName());
            if (profile.get() == m_current) {
                m_comboSelection = index;
            }
            ++index;
        }
        SetUpList();
        m_startName = m_selectedName = m_current ? m_current->GetName() : std::wstring();
    } else {
        m_list.EnableWindow(false);
    }
    if (m_current) {
        ShowOperations(m_current);
    }
    ShowProfileStatus();
    return TRUE;
}

void CConfigPlayerProfilePage::SetUpList() {
    // The columns outlive a showing and are set once. Their widths add up to twelve twelfths, 3 +
    // 2 + 2 + 5, so widening one means narrowing another.
    if (!m_list.HasColumns()) {
        m_list.SetColumns({{loadString(IDS_COLUMN_OPERATION), 3},
                           {loadString(IDS_COLUMN_FOLDER), 2},
                           {loadString(IDS_COLUMN_FILES), 2},
                           {loadString(IDS_COLUMN_OPTIONS), 5}});
    }
    m_list.EnableWindow(true);
}

std::wstring CConfigPlayerProfilePage::OptionsText(const COpInfo& operation) const {
    switch (operation.GetType()) {
    case opOtp:
        return operation.GetValue();
    case opUtpUpdate:
    case opKtUpdate:
        return operation.GetUclSection();
    default: {
        std::wstring text;
        // Bit n of the flags goes with entry n, counted from 0, so the order here is fixed: flags
        // 5 (bits 0 and 2) give the static ID and FAT32 texts, joined with "; ".
        const UINT names[] = {IDS_OPTION_STATIC_ID, IDS_OPTION_MULTIPLE_STATIC_ID, IDS_OPTION_FAT32,
                              IDS_OPTION_WINDOWS_CE};
        for (int bit = 0; bit < 4; ++bit) {
            if (operation.GetFlags() & (1u << bit)) {
                text += (text.empty() ? L"" : L"; ") + loadString(names[bit]);
            }
        }
        return text;
    }
    }
}

void CConfigPlayerProfilePage::ShowOperations(CPlayerProfile* profile) {
    // The editor is dropped without storing its text, because it holds a row number of the list
    // that is emptied next.
    m_editor.reset();
    m_list.DeleteAllItems();
    int row = 0;
    for (const auto& owned : profile->GetOperations()) {
        COpInfo& operation = *owned;
        int state = CConfigPlayerListCtrl::stateNone;
        if (operation.GetType() != opNone) {
            state = operation.GetStatus() != 0 ? CConfigPlayerListCtrl::stateError
                                               : (operation.IsEnabled() ? 2 : 1);
        }
        // One update operation at most runs: the first enabled one the list meets.
        if (operation.IsEnabled() && operation.GetType() == opUpdate && operation.GetStatus() == 0) {
            // Filling the list can change the profile, not only show it. With enabled updates at
            // rows 1 and 3 and an index of -1, row 1 sets the index to 1 and row 3 is then
            // disabled. Showing the profile again finds index 1 at row 1 and leaves it enabled.
            if (profile->GetUpdateOpIndex() == -1) {
                profile->SetUpdateOpIndex(row);
            } else if (profile->GetUpdateOpIndex() != row) {
                state = CConfigPlayerListCtrl::stateDisabled;
                operation.SetEnabled(false);
            }
        }
        m_list.InsertItem(&operation, operation.GetKeyword(), state);
        const std::wstring location =
            profile->GetName().empty()
                ? loadString(IDS_NO_PATH)
                : formatString(IDS_LOCATION, profile->GetName().c_str(), operation.GetFolder().c_str());
        m_list.SetCell(row, 1, operation.GetFolder(), location);
        std::wstring files;
        const COpFileList& list = operation.GetFiles();
        for (int i = 0; i < list.GetCount(); ++i) {
            if (isCopiedFile(list.GetAt(i)->kind)) {
                files += (files.empty() ? L"" : L"; ") + list.GetName(i);
            }
        }
        // The no-files text is for an operation with no entries at all. When there are entries but
        // all are left out, the tip is empty and GetTip gives none.
        m_list.SetCell(row, 2, files, list.GetCount() == 0 ? loadString(IDS_NO_FILES) : files);
        m_list.SetCell(row, 3, OptionsText(operation), L"");
        ++row;
    }
    // A write-protected player.ini is edited too: OK asks before it writes over the protection.
    m_list.EnableWindow(true);
}

void CConfigPlayerProfilePage::ShowOperationStatus(const COpInfo* operation) {
    if (!operation) {
        ShowProfileStatus();
        return;
    }
    m_statusText = operation->GetStatusText();
    m_statusIcon = operation->GetStatus() != 0 ? iconError : iconInformation;
    Changed();
}

void CConfigPlayerProfilePage::ShowProfileStatus() {
    if (!m_current) {
        return;
    }
    const int status = m_current->GetStatus();
    // The status doubles as the icon number, 0 to 2 as in StatusIcon; outside that range the last
    // text and icon stay.
    if (status < 0 || status > 2) {
        return;
    }
    m_statusText = m_current->GetStatusText();
    m_statusIcon = status;
    Changed();
}

void CConfigPlayerProfilePage::OnComboSelChange(int index) {
    if (index < 0 || index >= static_cast<int>(m_comboItems.size())) {
        return;
    }
    m_comboSelection = index;
    m_selectedName = m_comboItems[static_cast<std::size_t>(index)];
    for (const auto& profile : m_profiles) {
        if (profile->GetName() == m_selectedName) {
            m_current = profile.get();
        }
    }
    if (m_current) {
        ShowOperations(m_current);
    }
    ShowProfileStatus();
}

void CConfigPlayerProfilePage::OnItemSelected(int row) {
    m_list.SetSelection(row);
    ShowOperationStatus(m_list.GetOperation(row));
}

void CConfigPlayerProfilePage::OnItemDeselected() {
    m_list.SetSelection(-1);
    ShowProfileStatus();
}

void CConfigPlayerProfilePage::OnListFocus(bool gained) {
    // Gaining the focus without a selected row leaves the status alone; losing it goes back to the
    // profile's status.
    if (gained && m_list.GetSelection() >= 0) {
        ShowOperationStatus(m_list.GetOperation(m_list.GetSelection()));
    } else if (!gained) {
        ShowProfileStatus();
    }
}

void CConfigPlayerProfilePage::OnListClick(int row, int column, bool onCheckBox) {
    if (row < 0 || row >= m_list.GetItemCount()) {
        return;
    }
    if (onCheckBox) {
        // Toggle works on the selection, so the clicked row has to be selected first.
        OnItemSelected(row);
        Toggle();
    } else if (column == editableColumn) {
        // A row already selected wins over the clicked one; with no selection, the clicked row is
        // edited.
        OpenEditor(m_list.GetSelection() >= 0 ? m_list.GetSelection() : row);
    }
}

void CConfigPlayerProfilePage::OnListSpace() { Toggle(); }

std::vector<CConfigPlayerProfilePage::MenuItem> CConfigPlayerProfilePage::ContextMenu(int row) const {
    MenuItem enable{ID_OP_TOGGLE, loadString(IDS_ENABLE)};
    MenuItem up{ID_OP_MOVE_UP, loadString(IDS_MOVE_UP)};
    MenuItem down{ID_OP_MOVE_DOWN, loadString(IDS_MOVE_DOWN)};
    // Without an operation at this row the three entries keep MenuItem's default and stay
    // disabled. OnCommand acts on the list's selection, so the marks fit only if the row passed
    // here is the selected one.
    if (const COpInfo* operation = m_list.GetOperation(row)) {
        enable.enabled = operation->GetStatus() == 0;
        enable.checked = operation->IsEnabled();
        up.enabled = row > 0;
        down.enabled = row < m_list.GetItemCount() - 1;
    }
    return {enable, MenuItem{}, up, down};
}

void CConfigPlayerProfilePage::OnCommand(UINT id) {
    switch (id) {
    case ID_OP_TOGGLE:
        Toggle();
        break;
    case ID_OP_MOVE_UP:
        Move(-1);
        break;
    case ID_OP_MOVE_DOWN:
        Move(+1);
        break;
    default:
        break;
    }
}

void CConfigPlayerProfilePage::RenewState(int row) {
    COpInfo* operation = m_list.GetOperation(row);
    if (!operation) {
        return;
    }
    if (operation->GetStatus() != 0) {
        m_list.SetState(row, CConfigPlayerListCtrl::stateError);
    } else {
        m_list.SetState(row, operation->IsEnabled() ? CConfigPlayerListCtrl::stateEnabled
                                                    : CConfigPlayerListCtrl::stateDisabled);
    }
}

void CConfigPlayerProfilePage::Toggle() {
    const int row = m_list.GetSelection();
    COpInfo* operation = m_list.GetOperation(row);
    if (!operation || !m_current) {
        return;
    }
    switch (m_list.GetState(row)) {
    case CConfigPlayerListCtrl::stateDisabled:
        operation->EditEnabled(true);
        RenewState(row);
        if (operation->GetType() == opUpdate) {
            // Read before the index moves on. With index 1 and row 4 being enabled, row 1 is
            // switched off and its image renewed, then the index becomes 4. For an index of -1,
            // GetOperation returns null and nothing is switched off.
            const int previous = m_current->GetUpdateOpIndex();
            if (COpInfo* other = previous != row ? m_list.GetOperation(previous) : nullptr) {
                other->EditEnabled(false);
                RenewState(previous);
            }
            m_current->SetUpdateOpIndex(row);
        }
        break;
    case CConfigPlayerListCtrl::stateEnabled:
        operation->EditEnabled(false);
        RenewState(row);
        m_current->SetUpdateOpIndex(-1);
        break;
    default:
        m_list.SetState(row, CConfigPlayerListCtrl::stateError);
        break;
    }
    Changed();
}

void CConfigPlayerProfilePage::Move(int direction) {
    const int row = m_list.GetSelection();
    const int other = row + direction;
    if (!m_current || row < 0 || other < 0 || other >= m_list.GetItemCount()) {
        return;
    }
    m_current->SwapOperations(static_cast<std::size_t>(row), static_cast<std::size_t>(other));
    int index = 0;
    int updateRow = -1;
    for (const auto& operation : m_current->GetOperations()) {
        operation->SetIndex(index);
        if (operation->IsEnabled() && operation->GetType() == opUpdate) {
            updateRow = index;
        }
        ++index;
    }
    // This must come before ShowOperations: with an enabled update moved from row 2 to row 1 and
    // the index still 2, the list would take it for a second update and disable it.
    m_current->SetUpdateOpIndex(updateRow);
    ShowOperations(m_current);
    // ShowOperations cleared the selection; it now follows the moved operation, so the same
    // command can be given again.
    m_list.SetSelection(other);
}

CComboOptionItem* CConfigPlayerProfilePage::OpenEditor(int row) {
    COpInfo* operation = m_list.GetOperation(row);
    if (!operation) {
        return nullptr;
    }
    std::vector<std::wstring> names;
    UCL ucl;
    XmlParseInfo info;
    if (ucl.LoadFile(operation->GetUclPath(), info)) {
        for (const auto& list : ucl.GetLists()) {
            names.push_back(list.GetName());
        }
    }
    // The first name is preselected when the operation's section is not among them; -1 means that
    // the file could not be loaded or holds no lists.
    int selection = names.empty() ? -1 : 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == operation->GetUclSection()) {
            selection = static_cast<int>(i);
        }
    }
    m_editor = std::make_unique<CComboOptionItem>(row, editableColumn, std::move(names), selection);
    Changed();
    return m_editor.get();
}

void CConfigPlayerProfilePage::CloseEditor() {
    if (!m_editor) {
        return;
    }
    const auto text = m_editor->Result();
    const int row = m_editor->GetRow();
    m_editor.reset();
    // The end of the label edit: a valid row and a text.
    if (COpInfo* operation = m_list.GetOperation(row); operation && text) {
        m_list.SetEdited(row, editableColumn, *text);
        operation->SetUclSection(*text);
    }
    Changed();
}

void CConfigPlayerProfilePage::WriteOperations(CPlayerProfile& profile) {
    if (!profile.HasEdits()) {
        return;
    }
    if (&profile == m_current) {
        // Set before the write, because a write that does not happen reloads the profile and so
        // affects its operations too.
        m_currentEdited = true;
    }
    // Not written (a write-protected player.ini the user keeps, a file that changed meanwhile, or
    // a failed write), the profile becomes what the file holds again: the sheet and the next run
    // would otherwise use a list that is saved nowhere. The user is told, unless they declined.
    if (!profile.WriteEdits()) {
        if (!profile.GetWriteProblem().empty()) {
            m_unwritten.push_back(formatW(L"%s The profile \"%s\" stays as the file holds it.",
                                          profile.GetWriteProblem().c_str(), profile.GetName().c_str()));
        }
        profile.Load(profile.GetName());
    }
}

void CConfigPlayerProfilePage::OnOK() {
    // Comes first, so that a choice still in the open editor reaches its operation before the
    // writing.
    CloseEditor();
    m_unwritten.clear();
    for (const auto& profile : m_profiles) {
        // Validity is asked only after Validate has looked at the edited state; an invalid profile
        // is not written.
        profile->Validate();
        if (profile->IsValid()) {
            WriteOperations(*profile);
        }
    }
    // Stored even when no operations were written. Without a current profile the name is empty,
    // and the next run then takes the first profile it finds without a note.
    platform::desktop::appSettings().writeString(L"Player Profile", L"Player Description",
                                                 m_current ? m_current->GetName() : L"");
}

void CConfigPlayerProfilePage::OnCancel() {
    // The editor's text is thrown away, unlike in OnOK. LoadProfiles then replaces the profile
    // objects, so pointers taken from GetCurrentProfile earlier are no longer valid.
    m_editor.reset();
    LoadProfiles();
}

LRESULT CConfigPlayerProfilePage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SHOW_OP_STATUS) {
        // The sender passes the operation's address, which has to stay alive during the call; 0
        // brings back the profile's status.
        ShowOperationStatus(reinterpret_cast<const COpInfo*>(lParam));
        return 0;
    }
    return CPropertyPage::WindowProc(message, wParam, lParam);
}
