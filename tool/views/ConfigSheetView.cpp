/*
 * Shows the configuration sheet as a modal dialog with three notebook pages, each a view over a
 * page object that holds the state. User input goes from a control's event to a call on that page
 * object, and what the controls show comes back through ShowModel, which copies the object's state
 * into them. ShowModel runs when a view is built, through its RefreshLink, and when its page is
 * turned to. The sheet and its page objects are held by reference, so they must outlive the
 * dialog.
 */
#include "tool/views/ConfigSheetView.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/popupwin.h>
#include <wx/settings.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/desktop/MessageBox.h"
#include "tool/app/CConfigMgrSheet.h"
#include "tool/app/OstrelMessages.h"
#include "tool/views/RefreshLink.h"

namespace ostrel::views {

namespace {

// Taken off when a menu entry is made and added back when the entry is chosen: command 32771
// travels as 771. Both places must use the same value, or the page gets the wrong command.
constexpr int commandOffset = 32000;

// The state images of the operation list (ours): none, disabled, enabled, in error.
wxImageList* stateImages() {
    // Made with new and not kept here: the list control that is given the images becomes their
    // owner.
    auto* images = new wxImageList(14, 14, true, 4);
    // The loop number is the image's index, and ShowModel passes a row's state as that index, so
    // the order here must follow the model's state numbers.
    for (int state = 0; state < 4; ++state) {
        wxBitmap bitmap(14, 14);
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        if (state > 0) {
            dc.SetPen(wxPen(wxColour(64, 64, 64)));
            dc.SetBrush(*wxWHITE_BRUSH);
            dc.DrawRectangle(1, 1, 12, 12);
        }
        if (state == 2) {
            dc.SetPen(wxPen(wxColour(0, 128, 0), 2));
            dc.DrawLine(3, 7, 6, 10);
            dc.DrawLine(6, 10, 11, 3);
        } else if (state == 3) {
            dc.SetPen(wxPen(wxColour(200, 0, 0), 2));
            dc.DrawLine(3, 3, 11, 11);
            dc.DrawLine(11, 3, 3, 11);
        }
        // The bitmap has to leave the device context before it is used elsewhere; the list copies
        // it in the next line.
        dc.SelectObject(wxNullBitmap);
        // White is the mask colour: the blank image 0 and the inside of the boxes let the row's
        // background through.
        images->Add(bitmap, *wxWHITE);
    }
    return images;
}

// A page of the sheet. It shows its model on the model's change notices, which come as posted
// events; the sheet also has it shown at once when the page is turned to, so that keys already on
// their way act on the page as it now stands, not on what it showed before.
class PageView : public wxPanel {
public:
    using wxPanel::wxPanel;
    // Copies the model's whole state into the controls. It runs many times in a view's life, so an
    // implementation must be repeatable and must not send its own changes back to the model as
    // user input.
    virtual void ShowModel() = 0;
};

// The profile page: a profile choice, the operation list with an editor opened over one cell, a
// context menu, and a status line. The selection belongs to the page object; the list control only
// mirrors it.
class ProfilePageView : public PageView {
public:
    ProfilePageView(wxWindow* parent, CConfigPlayerProfilePage& page) : PageView(parent), m_page(page) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        m_combo = new wxChoice(this, CConfigPlayerProfilePage::IDC_PROFILE_COMBO);
        m_label = new wxStaticText(this, wxID_ANY, page.GetText(CConfigPlayerProfilePage::IDC_OPERATIONS_LABEL));
        m_list = new wxListCtrl(this, CConfigPlayerProfilePage::IDC_OPERATION_LIST, wxDefaultPosition,
                                wxSize(620, 220), wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
        // Assign, unlike Set, hands the image list over to the control, which deletes it.
        m_list->AssignImageList(stateImages(), wxIMAGE_LIST_SMALL);
        auto* status = new wxBoxSizer(wxHORIZONTAL);
        m_icon = new wxStaticBitmap(this, CConfigPlayerProfilePage::IDC_STATUS_ICON, wxNullBitmap);
        // An operation's error names its file: the field wraps it, with room for four lines and
        // a scroll bar beyond them, so that no part of it is cut away.
        m_status = new wxTextCtrl(this, CConfigPlayerProfilePage::IDC_STATUS_TEXT, wxEmptyString, wxDefaultPosition,
                                  wxDefaultSize, wxTE_READONLY | wxTE_MULTILINE | wxTE_BESTWRAP);
        // The width of -1 sets no minimum, so only the height is fixed and the sizer decides how
        // wide the field is.
        m_status->SetMinSize(wxSize(-1, m_status->GetCharHeight() * 4 + 12));
        status->Add(m_icon, 0, wxALL, 4);
        status->Add(m_status, 1, wxALL | wxEXPAND, 4);
        sizer->Add(m_combo, 0, wxEXPAND | wxALL, 6);
        sizer->Add(m_label, 0, wxLEFT | wxRIGHT, 6);
        sizer->Add(m_list, 1, wxEXPAND | wxALL, 6);
        sizer->Add(status, 0, wxEXPAND);
        SetSizer(sizer);
        m_combo->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { m_page.OnComboSelChange(e.GetSelection()); });
        m_list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
            // ShowModel selects a row by code, which raises this same event. Without the flag the
            // refresh would come back to the page as a choice of the user.
            if (!m_refreshing) m_page.OnItemSelected(static_cast<int>(e.GetIndex()));
        });
        m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) {
            if (!m_refreshing) m_page.OnItemDeselected();
        });
        // The list draws its rows in a window of its own, which gets the clicks and keys; the
        // list hears of keys only as list events.
        m_rows = m_list->GetTargetWindow();
        m_rows->Bind(wxEVT_LEFT_DOWN, &ProfilePageView::OnClick, this);
        m_list->Bind(wxEVT_LIST_KEY_DOWN, [this](wxListEvent& e) {
            if (e.GetKeyCode() == WXK_SPACE) m_page.OnListSpace();
            else e.Skip();
        });
        // The menu belongs to the rows (not the header); the list would ask for it once more for
        // the same click.
        m_list->Bind(wxEVT_CONTEXT_MENU, &ProfilePageView::OnContextMenu, this);
        // The page and its list each send notices of their own, so each needs a link; both lead to
        // the same full refresh.
        m_link = std::make_unique<RefreshLink>(page, [this] { ShowModel(); });
        m_listLink = std::make_unique<RefreshLink>(page.List(), [this] { ShowModel(); });
        ShowModel();
    }

private:
    // Turns a click in the rows into a row, a column and whether the state image was hit, then
    // passes them to the page. A click below the last row reaches only the list itself.
    void OnClick(wxMouseEvent& event) {
        int flags = 0;
        long column = -1;
        const long row = m_list->HitTest(event.GetPosition(), flags, &column);
        if (row < 0) {
            event.Skip();
            return;
        }
        if (column < 0) column = ColumnAt(event.GetPosition().x);
        const bool onCheckBox = (flags & wxLIST_HITTEST_ONITEMICON) != 0;
        // The click reaches the page after the list has moved its selection, as a click
        // notice follows the selection change.
        event.Skip();
        // The values are captured by copy, as the mouse event no longer exists when the posted
        // call runs.
        CallAfter([this, row, column, onCheckBox] {
            // The page decides whether a click starts an edit. A control is opened only if the
            // editor appeared during this call, so one that was there before does not get a second
            // control.
            const bool wasOpen = m_page.Editor() != nullptr;
            m_page.OnListClick(static_cast<int>(row), static_cast<int>(column), onCheckBox);
            if (!wasOpen && m_page.Editor()) OpenEditor(m_page.Editor()->GetRow());
        });
    }

    // The column under x of the rows window (the list does not always tell).
    int ColumnAt(int x) const {
        // Starts left of the window by the scrolled distance, then adds up the widths. With
        // columns of 300 and 200 scrolled by 50, the right edges lie at 250 and 450, so x = 260 is
        // in column 1. Right of the last column the answer is -1.
        int left = -m_list->CalcUnscrolledPosition(wxPoint(0, 0)).x;
        for (int column = 0; column < m_list->GetColumnCount(); ++column) {
            left += m_list->GetColumnWidth(column);
            if (x < left) return column;
        }
        return -1;
    }

    // Lays a choice control over the editable cell and fills it from the page's editor object. The
    // object holds the value; the control only passes the selection on and disappears when the
    // edit ends.
    void OpenEditor(int row) {
        wxRect cell;
        if (!m_list->GetSubItemRect(row, CConfigPlayerProfilePage::editableColumn, cell)) return;
        auto* editor = m_page.Editor();
        wxArrayString items;
        for (const auto& item : editor->GetItems()) items.Add(item);
        auto* choice = new wxChoice(m_list, wxID_ANY, cell.GetPosition(), wxDefaultSize, items);
        // As wide as the cell, centred on it when the toolkit draws it taller than a row.
        const int height = std::max(cell.height, choice->GetBestSize().y);
        // With a cell 20 high and a choice 30 high the offset is (20 - 30) / 2 = -5, so the
        // control stands out 5 pixels above and below the row.
        choice->SetSize(cell.x, cell.y + (cell.height - height) / 2, cell.width, height);
        choice->SetSelection(editor->GetSelection());
        // The control must have the focus: keys reach it that way, and losing the focus is what
        // ends an edit left without a choice.
        choice->SetFocus();
        choice->Bind(wxEVT_CHOICE, [this, choice](wxCommandEvent& e) {
            // The selection is stored before CloseEditor ends the edit. The editor may already be
            // gone, hence the test.
            if (m_page.Editor()) m_page.Editor()->SetSelection(e.GetSelection());
            m_page.CloseEditor();
            // Posted, as the control must not be destroyed while its own event handler is still
            // running.
            choice->CallAfter([choice] { choice->Destroy(); });
        });
        choice->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
            // Escape is told to the editor first, because moving the focus to the list then calls
            // CloseEditor through the kill-focus handler. Return takes the same way out without
            // the Escape.
            if (e.GetKeyCode() == WXK_ESCAPE && m_page.Editor()) m_page.Editor()->PressEscape();
            if (e.GetKeyCode() == WXK_ESCAPE || e.GetKeyCode() == WXK_RETURN) m_list->SetFocus();
            else e.Skip();
        });
        choice->Bind(wxEVT_KILL_FOCUS, [this, choice](wxFocusEvent& e) {
            m_page.CloseEditor();
            choice->CallAfter([choice] { choice->Destroy(); });
            e.Skip();
        });
    }

    // One right click brings the request twice (the list's own and the toolkit's), one after the
    // other: the menu shows once, when both have come.
    void OnContextMenu(wxContextMenuEvent& event) {
        if (m_menuPending)
            return;
        m_menuPending = true;
        const wxPoint at = event.GetPosition();
        CallAfter([this, at] {
            // Cleared before the menu opens: PopupMenu returns only when the menu has closed, and
            // a flag still set until then would swallow requests.
            m_menuPending = false;
            ShowContextMenu(at);
        });
    }

    // The menu of the row under the pointer (of the selected row when the keyboard asks). A right
    // click selects its row first, as the list view does, so the commands act on the row clicked.
    void ShowContextMenu(const wxPoint& screen) {
        // A request from the keyboard carries wxDefaultPosition instead of a point; the selected
        // row is used then.
        const bool fromKeyboard = screen == wxDefaultPosition;
        long row = m_page.List().GetSelection();
        if (!fromKeyboard) {
            // The list's hit test counts in the rows' window, which lies below the header.
            int flags = 0;
            row = m_list->HitTest(m_rows->ScreenToClient(screen), flags);
            // Only a different row is reported as selected. Below the last row the hit test gives
            // -1: the selection stays, and the page is asked for the menu of row -1.
            if (row >= 0 && row != m_page.List().GetSelection())
                m_page.OnItemSelected(static_cast<int>(row));
        }
        wxMenu menu;
        for (const auto& item : m_page.ContextMenu(static_cast<int>(row))) {
            // An id of 0 marks a separator in the page's item list.
            if (item.id == 0) {
                menu.AppendSeparator();
                continue;
            }
            // wxWidgets takes no id above 0x7FFF: the commands travel offset.
            const int id = static_cast<int>(item.id) - commandOffset;
            wxMenuItem* entry = item.id == ostrel::ID_OP_TOGGLE ? menu.AppendCheckItem(id, item.text)
                                                                : menu.Append(id, item.text);
            entry->Enable(item.enabled);
            if (entry->IsCheckable()) entry->Check(item.checked);
        }
        // The menu lives on the stack, which is enough because PopupMenu handles the chosen
        // command before it returns.
        menu.Bind(wxEVT_MENU, [this](wxCommandEvent& e) { m_page.OnCommand(static_cast<UINT>(e.GetId() + commandOffset)); });
        if (fromKeyboard) {
            m_list->PopupMenu(&menu);
            return;
        }
        // The popup position counts from the list's own corner, header included, unlike the hit
        // test above, which counts in the rows' window.
        const wxPoint point = m_list->ScreenToClient(screen);
        m_list->PopupMenu(&menu, point.x + 10, point.y);
    }

    // Rebuilds the list from the page object: all rows are removed and inserted again, then the
    // selection is put back from the model. Nothing kept only in the control survives a refresh.
    void ShowModel() override {
        // Set for the whole rebuild, so that the selection handlers ignore the events it raises.
        m_refreshing = true;
        wxArrayString names;
        for (const auto& name : m_page.ComboItems()) names.Add(name);
        // The names are replaced only when they differ, so a notice about something else leaves
        // the choice's entries alone.
        if (m_combo->GetStrings() != names) m_combo->Set(names);
        m_combo->SetSelection(m_page.ComboSelection());
        auto& list = m_page.List();
        // The columns are added once, at the first refresh at which the model has them; later
        // refreshes keep them, with any width the user has given them.
        if (m_list->GetColumnCount() == 0 && list.HasColumns()) {
            for (const auto& column : list.Columns()) {
                // Widths are given in twelfths of 600 pixels: 3 twelfths make 150.
                m_list->AppendColumn(column.title, wxLIST_FORMAT_LEFT, 600 * column.twelfths / 12);
            }
        }
        m_list->DeleteAllItems();
        for (int row = 0; row < list.GetItemCount(); ++row) {
            const auto& cells = list.GetRow(row).cells;
            m_list->InsertItem(row, cells[0].text, list.GetState(row));
            for (int column = 1; column < CConfigPlayerListCtrl::columnCount; ++column) {
                m_list->SetItem(row, column, cells[static_cast<std::size_t>(column)].text);
            }
        }
        if (list.GetSelection() >= 0) {
            m_list->SetItemState(list.GetSelection(), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        }
        m_list->Enable(list.IsWindowEnabled());
        const wxArtID icons[] = {wxART_INFORMATION, wxART_WARNING, wxART_ERROR};
        // The status number indexes the array directly, so it must be 0, 1 or 2, in the order
        // information, warning, error.
        m_icon->SetBitmap(wxArtProvider::GetBitmap(icons[m_page.GetStatusIcon()], wxART_MESSAGE_BOX, wxSize(24, 24)));
        // ChangeValue sets the text without a text event, which SetValue would send.
        m_status->ChangeValue(m_page.GetStatusText());
        m_refreshing = false;
    }

    CConfigPlayerProfilePage& m_page;
    wxChoice* m_combo;
    wxStaticText* m_label;
    wxListCtrl* m_list;
    wxWindow* m_rows;
    wxStaticBitmap* m_icon;
    wxTextCtrl* m_status;
    bool m_refreshing = false;
    bool m_menuPending = false;
    // The links are declared last and so are destroyed first, before the other members and before
    // the base class destroys the controls that ShowModel writes to.
    std::unique_ptr<RefreshLink> m_link;
    std::unique_ptr<RefreshLink> m_listLink;
};

// The port tree's state images (ours): free (an empty box), assigned (a checked box), not
// selectable (a grey box), in the model's numbering from 1.
wxImageList* portStateImages() {
    auto* images = new wxImageList(14, 14, true, 4);
    for (int state = 0; state < 4; ++state) {
        wxBitmap bitmap(14, 14);
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        // Image 0 stays blank and only keeps index and state number equal; ShowModel gives an item
        // of state 0 no state image.
        if (state > 0) {
            dc.SetPen(wxPen(state == 3 ? wxColour(160, 160, 160) : wxColour(64, 64, 64)));
            dc.SetBrush(state == 3 ? wxBrush(wxColour(212, 208, 200)) : *wxWHITE_BRUSH);
            dc.DrawRectangle(1, 1, 12, 12);
        }
        if (state == 2) {
            dc.SetPen(wxPen(wxColour(0, 0, 0), 2));
            dc.DrawLine(3, 7, 6, 10);
            dc.DrawLine(6, 10, 11, 3);
        }
        dc.SelectObject(wxNullBitmap);
        images->Add(bitmap, *wxWHITE);
    }
    return images;
}

// The USB port page: a tree of ports and a choice of the maximum. The tree's items are known to
// the page by their index in Items(), and m_ids and m_parents are kept in that same order to
// translate between the two.
class UsbPortPageView : public PageView {
public:
    UsbPortPageView(wxWindow* parent, CConfigUSBPortPage& page) : PageView(parent), m_page(page) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        m_tree = new wxTreeCtrl(this, CConfigUSBPortPage::IDC_TREE, wxDefaultPosition, wxSize(620, 260),
                                wxTR_DEFAULT_STYLE | wxTR_SINGLE);
        m_tree->AssignStateImageList(portStateImages());
        auto* maximum = new wxBoxSizer(wxHORIZONTAL);
        m_maximum = new wxChoice(this, CConfigUSBPortPage::IDC_MAXIMUM);
        for (int choice : CConfigUSBPortPage::maximumChoices) m_maximum->Append(wxString::Format("%d", choice));
        maximum->Add(new wxStaticText(this, CConfigUSBPortPage::IDC_MAXIMUM_LABEL, "Maximum USB ports enabled"), 0,
                     wxALIGN_CENTER_VERTICAL | wxALL, 4);
        maximum->Add(m_maximum, 0, wxALL, 4);
        sizer->Add(m_tree, 1, wxEXPAND | wxALL, 6);
        sizer->Add(maximum);
        SetSizer(sizer);
        m_maximum->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) {
            // The entries were added in the order of maximumChoices, so the selected position is
            // also the index of its number.
            m_page.OnMaximumChange(CConfigUSBPortPage::maximumChoices[e.GetSelection()]);
        });
        // A click on the state image and the space bar do the same: they tell the page, and the
        // new image appears when ShowModel next runs.
        m_tree->Bind(wxEVT_TREE_STATE_IMAGE_CLICK, [this](wxTreeEvent& e) { Toggle(e.GetItem()); });
        m_tree->Bind(wxEVT_TREE_KEY_DOWN, [this](wxTreeEvent& e) {
            if (e.GetKeyCode() == WXK_SPACE) Toggle(m_tree->GetSelection());
            else e.Skip();
        });
        // Press and release are both reported, as the page decides from them whether a tip is
        // shown; ShowTip only displays its answer.
        m_tree->Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) { RightButton(true, e); });
        m_tree->Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent& e) { RightButton(false, e); });
        m_tip = new wxPopupWindow(m_tree);
        m_tip->SetName(tipName);
        m_tip->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK));
        m_tipText = new wxStaticText(m_tip, wxID_ANY, wxEmptyString, wxPoint(3, 2));
        m_tipText->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOTEXT));
        m_link = std::make_unique<RefreshLink>(page, [this] { ShowModel(); });
        ShowModel();
    }

    static constexpr const char* tipName = "usbPortTip";

private:
    // Over an item's icon, label or state image the page hears of the button; elsewhere it
    // hears of no item.
    void RightButton(bool down, wxMouseEvent& event) {
        int flags = 0;
        const wxTreeItemId id = m_tree->HitTest(event.GetPosition(), flags);
        constexpr int onItem = wxTREE_HITTEST_ONITEMICON | wxTREE_HITTEST_ONITEMLABEL | wxTREE_HITTEST_ONITEMSTATEICON;
        int item = -1;
        // The index stays -1 when the pointer is over no item, or on an item's line but beside its
        // icon, label and state image.
        for (std::size_t i = 0; id.IsOk() && (flags & onItem) != 0 && i < m_ids.size(); ++i) {
            if (m_ids[i] == id) item = static_cast<int>(i);
        }
        m_page.OnRightButton(down, item);
        // Passed on, so that the tree still does its own handling of the button.
        event.Skip();
    }

    // A tip item below 0 means that no tip is wanted.
    void ShowTip() {
        if (m_page.GetTipItem() < 0) {
            m_tip->Hide();
            return;
        }
        m_tipText->SetLabel(m_page.GetTipText());
        // The label comes first, as the size is taken from it. The text stands at (3, 2), so 6 and
        // 4 more pixels leave an even margin: a text of 80 by 16 gets a window of 86 by 20.
        m_tip->SetClientSize(m_tipText->GetBestSize() + wxSize(6, 4));
        m_tip->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK));
        m_tip->Position(wxGetMousePosition() + wxPoint(12, 16), wxSize(0, 0));
        m_tip->Show();
    }

    // An id that is not in m_ids, such as the invalid one of an empty selection, toggles nothing.
    void Toggle(const wxTreeItemId& id) {
        for (std::size_t i = 0; i < m_ids.size(); ++i) {
            if (m_ids[i] == id) m_page.OnToggle(static_cast<int>(i));
        }
    }

    void ShowModel() override {
        for (int i = 0; i < 4; ++i) {
            // A maximum that is not among the choices leaves the shown selection as it is.
            if (CConfigUSBPortPage::maximumChoices[i] == m_page.GetMaximum()) m_maximum->SetSelection(i);
        }
        const auto& items = m_page.Items();
        // The shape is the number of items and the parent of each. While it is unchanged, only
        // texts and states are written, so the user's open branches and selection survive a
        // refresh. Parents -1, 0, 0 becoming -1, 0, 1 count as a new tree; a changed label does
        // not.
        bool sameShape = items.size() == m_ids.size();
        for (std::size_t i = 0; sameShape && i < items.size(); ++i) {
            sameShape = m_parents[i] == items[i].parent;
        }
        if (!sameShape) {
            // A new tree: every item again, all of it open.
            m_tree->DeleteAllItems();
            m_ids.clear();
            m_parents.clear();
            for (const auto& item : items) {
                // The parent's id is looked up in m_ids, so the model must list a parent before
                // its children. The item with a negative parent becomes the root, of which a
                // wxTreeCtrl has just one.
                const wxTreeItemId id = item.parent < 0
                                            ? m_tree->AddRoot(item.text)
                                            : m_tree->AppendItem(m_ids[static_cast<std::size_t>(item.parent)], item.text);
                m_ids.push_back(id);
                m_parents.push_back(item.parent);
            }
            if (!m_ids.empty()) {
                m_tree->ExpandAll();
                // Left alone, the tree would choose its root only when next idle, after keys
                // already on their way: chosen now, the keys always start from the root.
                m_tree->SelectItem(m_ids.front());
            }
        }
        // Runs after a rebuild too, since the new items have no state image yet.
        for (std::size_t i = 0; i < items.size(); ++i) {
            m_tree->SetItemText(m_ids[i], items[i].text);
            m_tree->SetItemState(m_ids[i], items[i].state == 0 ? wxTREE_ITEMSTATE_NONE : items[i].state);
        }
        ShowTip();
    }

    CConfigUSBPortPage& m_page;
    wxTreeCtrl* m_tree;
    wxChoice* m_maximum;
    std::vector<wxTreeItemId> m_ids;
    std::vector<int> m_parents;
    wxPopupWindow* m_tip;
    wxStaticText* m_tipText;
    std::unique_ptr<RefreshLink> m_link;
};

// The general page: plain options and the AutoPlay drives. Each control writes one setting to the
// page object, which also decides which controls are enabled.
class GeneralPageView : public PageView {
public:
    GeneralPageView(wxWindow* parent, CConfigGeneralPage& page) : PageView(parent), m_page(page) {
        using P = CConfigGeneralPage;
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        auto* options = new wxStaticBoxSizer(wxVERTICAL, this, page.GetText(P::IDC_OPTIONS_GROUP));
        m_restrict = new wxCheckBox(options->GetStaticBox(), P::IDC_RESTRICT, page.GetText(P::IDC_RESTRICT));
        m_logging = new wxCheckBox(options->GetStaticBox(), P::IDC_EVENT_LOGGING, page.GetText(P::IDC_EVENT_LOGGING));
        m_com = new wxCheckBox(options->GetStaticBox(), P::IDC_COM_STATUS, page.GetText(P::IDC_COM_STATUS));
        for (auto* box : {m_restrict, m_logging, m_com}) options->Add(box, 0, wxALL, 3);
        auto* autoplay = new wxStaticBoxSizer(wxVERTICAL, this, page.GetText(P::IDC_AUTOPLAY_GROUP));
        m_autoplay = new wxCheckBox(autoplay->GetStaticBox(), P::IDC_AUTOPLAY, page.GetText(P::IDC_AUTOPLAY));
        // wxRB_GROUP starts a new group, and the radio button made next joins it, so the two
        // exclude each other.
        m_all = new wxRadioButton(autoplay->GetStaticBox(), P::IDC_ALL_DRIVES, page.GetText(P::IDC_ALL_DRIVES),
                                  wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
        m_select = new wxRadioButton(autoplay->GetStaticBox(), P::IDC_SELECT_DRIVES, page.GetText(P::IDC_SELECT_DRIVES));
        wxArrayString drives;
        // An entry's position is the drive's number, 0 to 25, which the handler below and
        // ShowModel both rely on.
        for (int i = 0; i < 26; ++i) drives.Add(CConfigGeneralPage::DriveText(i));
        m_drives = new wxCheckListBox(autoplay->GetStaticBox(), P::IDC_DRIVE_LIST, wxDefaultPosition, wxSize(120, 110),
                                      drives);
        for (wxWindow* w : std::initializer_list<wxWindow*>{m_autoplay, m_all, m_select, m_drives}) {
            autoplay->Add(w, 0, wxALL, 3);
        }
        sizer->Add(options, 0, wxEXPAND | wxALL, 6);
        sizer->Add(autoplay, 0, wxEXPAND | wxALL, 6);
        SetSizer(sizer);
        m_restrict->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { m_page.SetRestrict(e.IsChecked()); });
        m_logging->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { m_page.SetEventLogging(e.IsChecked()); });
        m_com->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { m_page.SetComStatus(e.IsChecked()); });
        m_autoplay->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { m_page.SetAutoPlayRejection(e.IsChecked()); });
        m_all->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { m_page.SetAllDrives(true); });
        m_select->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { m_page.SetAllDrives(false); });
        m_drives->Bind(wxEVT_CHECKLISTBOX, [this](wxCommandEvent& e) {
            const int i = e.GetInt();
            // The event gives only the position; whether the box is now checked has to be read
            // from the list.
            m_page.SetDriveChecked(i, m_drives->IsChecked(static_cast<unsigned>(i)));
        });
        m_link = std::make_unique<RefreshLink>(page, [this] { ShowModel(); });
        ShowModel();
    }

private:
    // Needs no refresh flag, as setting check boxes, radio buttons and list checks by code raises
    // no events in wxWidgets.
    void ShowModel() override {
        m_restrict->SetValue(m_page.GetRestrict());
        m_logging->SetValue(m_page.GetEventLogging());
        m_com->SetValue(m_page.GetComStatus());
        m_autoplay->SetValue(m_page.GetAutoPlayRejection());
        m_all->SetValue(m_page.GetAllDrives());
        m_select->SetValue(!m_page.GetAllDrives());
        m_all->Enable(m_page.AreRadiosEnabled());
        m_select->Enable(m_page.AreRadiosEnabled());
        m_drives->Enable(m_page.IsDriveListEnabled());
        for (int i = 0; i < 26; ++i) m_drives->Check(static_cast<unsigned>(i), m_page.IsDriveChecked(i));
    }

    CConfigGeneralPage& m_page;
    wxCheckBox* m_restrict;
    wxCheckBox* m_logging;
    wxCheckBox* m_com;
    wxCheckBox* m_autoplay;
    wxRadioButton* m_all;
    wxRadioButton* m_select;
    wxCheckListBox* m_drives;
    std::unique_ptr<RefreshLink> m_link;
};

}  // namespace

// Builds the three pages and the buttons. The order in which pages are added must match the
// sheet's own numbering, because the notebook's position is passed to ActivatePage and taken from
// GetActiveIndex.
ConfigSheetView::ConfigSheetView(CConfigMgrSheet& sheet)
    : wxDialog(nullptr, wxID_ANY, sheet.GetCaption(), wxPoint(75, 75)), m_sheet(sheet) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* notebook = new wxNotebook(this, wxID_ANY);
    notebook->AddPage(new ProfilePageView(notebook, sheet.ProfilePage()), sheet.ProfilePage().GetCaption());
    notebook->AddPage(new UsbPortPageView(notebook, sheet.UsbPage()), sheet.UsbPage().GetCaption());
    notebook->AddPage(new GeneralPageView(notebook, sheet.GeneralPage()), sheet.GeneralPage().GetCaption());
    // A negative index opens the first page. The handler is bound only afterwards, so this first
    // selection is not reported to the sheet as a page turned by the user.
    notebook->SetSelection(static_cast<size_t>(std::max(0, sheet.GetActiveIndex())));
    notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this, notebook](wxBookCtrlEvent& e) {
        // The sheet hears of the turn first, so that the page then shows its state as it is after
        // activation.
        m_sheet.ActivatePage(e.GetSelection());
        if (auto* page = dynamic_cast<PageView*>(notebook->GetPage(static_cast<size_t>(e.GetSelection()))))
            page->ShowModel();
    });
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // The standard ids are enough: wxDialog itself ends the modal loop for OK and Cancel, so no
    // handlers are bound.
    buttons->Add(new wxButton(this, wxID_OK, sheet.OkText()), 0, wxRIGHT, 10);
    buttons->Add(new wxButton(this, wxID_CANCEL, sheet.CancelText()), 0, wxLEFT, 10);
    sizer->Add(notebook, 1, wxEXPAND | wxALL, 8);
    sizer->Add(buttons, 0, wxALIGN_CENTER | wxBOTTOM, 8);
    SetSizerAndFit(sizer);
}

// Blocks until the dialog is closed; every way out other than OK counts as Cancel.
int ConfigSheetView::Run() { return ShowModal() == wxID_OK ? IDOK : IDCANCEL; }

}  // namespace ostrel::views
