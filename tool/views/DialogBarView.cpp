/*
 * Lays out the dialog bar's widgets and keeps them in step with the bar's model. The widgets start
 * without text, and ShowModel copies labels, values, colours and enabled states from the model
 * into them. User input goes the other way: a profile choice goes to the bar, and the two buttons
 * send commands to the frame. The view keeps no state of its own beyond its widgets and the two
 * links that call ShowModel.
 */
#include "tool/views/DialogBarView.h"

#include <wx/sizer.h>
#include <wx/statbox.h>

#include "tool/app/CMainFrame.h"
#include "tool/app/CQsDialogBar.h"
#include "tool/app/OstrelMessages.h"

namespace ostrel::views {

namespace {

// Label and value controls, in the order the bar shows them (after the profile and the status),
// two pairs a row.
const std::pair<int, int> fields[] = {
    {CQsDialogBar::IDC_VERSION_LABEL, CQsDialogBar::IDC_VERSION},
    {CQsDialogBar::IDC_STARTED_LABEL, CQsDialogBar::IDC_STARTED},
    {CQsDialogBar::IDC_ELAPSED_LABEL, CQsDialogBar::IDC_ELAPSED},
    {CQsDialogBar::IDC_AVERAGE_LABEL, CQsDialogBar::IDC_AVERAGE},
    {CQsDialogBar::IDC_SUCCESSES_LABEL, CQsDialogBar::IDC_SUCCESSES},
    {CQsDialogBar::IDC_FAILURES_LABEL, CQsDialogBar::IDC_FAILURES},
    {CQsDialogBar::IDC_FAILURE_RATE_LABEL, CQsDialogBar::IDC_FAILURE_RATE},
};

}  // namespace

// The frame and its bar are held by reference, so both must outlive this view. The widgets must
// all exist before the first ShowModel, which uses their pointers unchecked.
DialogBarView::DialogBarView(wxWindow* parent, CMainFrame& frame)
    : wxPanel(parent, wxID_ANY), m_frame(frame), m_bar(frame.DialogBar()) {
    // The controls below are children of this box, and wxWidgets deletes them with their parent,
    // so the raw pointers are never deleted here.
    m_group = new wxStaticBox(this, wxID_ANY, wxEmptyString);
    auto* group = new wxStaticBoxSizer(m_group, wxHORIZONTAL);
    // Two labels and their values a row: the bar stays low enough for four rows of panels above
    // it on a screen of 1024 rows.
    auto* grid = new wxFlexGridSizer(4, 4, 12);
    m_texts[CQsDialogBar::IDC_PROFILE_LABEL] = new wxStaticText(m_group, wxID_ANY, wxEmptyString);
    m_profiles = new wxChoice(m_group, CQsDialogBar::IDC_PROFILE_COMBO, wxDefaultPosition, wxSize(200, -1));
    grid->Add(m_texts[CQsDialogBar::IDC_PROFILE_LABEL], 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_profiles);
    m_texts[CQsDialogBar::IDC_STATUS_LABEL] = new wxStaticText(m_group, wxID_ANY, wxEmptyString);
    // The fixed width without autoresize keeps a changing status text from shifting the grid's
    // columns.
    m_texts[CQsDialogBar::IDC_STATUS] = new wxStaticText(m_group, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                                         wxSize(260, -1), wxST_NO_AUTORESIZE);
    grid->Add(m_texts[CQsDialogBar::IDC_STATUS_LABEL], 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_texts[CQsDialogBar::IDC_STATUS], 0, wxALIGN_CENTER_VERTICAL);
    // The profile and status pairs fill the first row of four cells; the seven pairs here take
    // three more rows and half of a fifth.
    for (const auto& [label, value] : fields) {
        m_texts[label] = new wxStaticText(m_group, wxID_ANY, wxEmptyString);
        m_texts[value] = new wxStaticText(m_group, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(220, -1),
                                          wxST_NO_AUTORESIZE);
        grid->Add(m_texts[label]);
        grid->Add(m_texts[value]);
    }
    // The spacer alone takes what is left: a stretching grid would ask the bar for twice its width.
    group->Add(grid, 0, wxALL, 4);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    m_button = new ColourButtonView(m_group, wxSize(150, 70), [this] { m_frame.OnCommand(ID_START_STOP); });
    m_scan = new wxButton(m_group, wxID_ANY, wxEmptyString);
    buttons->Add(m_button, 0, wxALL, 4);
    buttons->Add(m_scan, 0, wxEXPAND | wxALL, 4);
    group->AddStretchSpacer();
    group->Add(buttons, 0, wxALIGN_BOTTOM | wxRIGHT, 7);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(group, 1, wxEXPAND | wxALL, 4);
    SetSizer(outer);
    m_profiles->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) { m_bar.OnProfileSelChange(event.GetSelection()); });
    m_scan->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_frame.OnCommand(ID_SCAN_DEVICES); });
    // The bar and its button are separate models, so each has its own link; either one refreshes
    // the whole view.
    m_link = std::make_unique<RefreshLink>(m_bar, [this] { ShowModel(); });
    m_buttonLink = std::make_unique<RefreshLink>(m_bar.Button(), [this] { ShowModel(); });
    ShowModel();
}

void DialogBarView::ShowModel() {
    m_group->SetLabel(m_bar.GetText(CQsDialogBar::IDC_GROUP));
    // The map's keys are the bar's control ids, so a text added to the map in the constructor is
    // refreshed here without further code.
    for (const auto& [control, text] : m_texts) {
        text->SetLabel(m_bar.GetText(control));
    }
    m_texts[CQsDialogBar::IDC_STATUS]->SetForegroundColour(fromColorRef(m_bar.GetStatusTextColor()));
    wxArrayString names;
    for (const auto& name : m_bar.ProfileNames()) names.Add(name);
    // Set drops the selection, so the list is replaced only when the names differ, and the
    // selection is compared afterwards: with profile 2 selected, a new list leaves -1, and the
    // next line selects 2 again. SetSelection sends no wxEVT_CHOICE, so this does not call back
    // into OnProfileSelChange.
    if (m_profiles->GetStrings() != names) m_profiles->Set(names);
    if (m_bar.ProfileSelection() != m_profiles->GetSelection()) m_profiles->SetSelection(m_bar.ProfileSelection());
    m_profiles->Enable(m_bar.IsProfileComboEnabled());
    const auto& button = m_bar.Button();
    m_button->Set(button.GetWindowText(), button.GetFaceColor(), button.GetTextColor(), button.IsBold(),
                  button.IsWindowEnabled());
    m_scan->SetLabel(m_bar.GetText(CQsDialogBar::IDC_SCAN));
    // Whether scanning is allowed comes from the frame, which also carries out the command, and
    // not from the bar.
    m_scan->Enable(m_frame.IsCommandEnabled(ID_SCAN_DEVICES));
}

}  // namespace ostrel::views
