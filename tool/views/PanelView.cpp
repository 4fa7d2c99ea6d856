#include "tool/views/PanelView.h"

#include <wx/sizer.h>
#include <wx/statbox.h>

#include "tool/app/CMainFrame.h"
#include "tool/app/CPortMgrDlg.h"

namespace ostrel::views {

PanelView::PanelView(wxWindow* parent, CPortMgrDlg& panel)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition,
              wxSize(CMainFrame::panelWidth, CMainFrame::panelHeight)),
      m_panel(panel) {
    SetMinSize(wxSize(CMainFrame::panelWidth, CMainFrame::panelHeight));
    m_box = new wxStaticBox(this, wxID_ANY, wxEmptyString);
    auto* box = new wxStaticBoxSizer(m_box, wxVERTICAL);
    auto* drives = new wxBoxSizer(wxHORIZONTAL);
    m_drivesLabel = new wxStaticText(m_box, wxID_ANY, wxEmptyString);
    m_drives = new wxTextCtrl(m_box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(60, -1),
                              wxTE_READONLY);
    // The status line names the list that runs: a row of its own, the panel's whole width, in the
    // result field's face, has room for such a name; one longer still ends in an ellipsis.
    m_status = new wxStaticText(m_box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    m_status->SetFont(m_status->GetFont().Smaller());
    m_status->SetMinSize(wxSize(-1, m_status->GetCharHeight()));
    drives->Add(m_drivesLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    drives->Add(m_drives, 0);
    // A failure's reason names the command and the cause: the field wraps it over its lines, in a
    // smaller face, so that all of it shows (a longer one scrolls).
    m_result = new wxTextCtrl(m_box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxTE_READONLY | wxTE_MULTILINE | wxTE_WORDWRAP);
    m_result->SetFont(m_result->GetFont().Smaller());
    m_result->SetMinSize(wxSize(-1, resultLines * m_result->GetCharHeight() + 8));
    m_main = new ProgressBarView(m_box, wxSize(-1, 18));
    m_secondary = new ProgressBarView(m_box, wxSize(-1, 5));
    box->Add(drives, 0, wxEXPAND | wxALL, 3);
    box->Add(m_status, 0, wxEXPAND | wxLEFT | wxRIGHT, 4);
    box->Add(m_result, 0, wxEXPAND | wxALL, 3);
    box->Add(m_main, 0, wxEXPAND | wxALL, 3);
    box->Add(m_secondary, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 3);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(box, 1, wxEXPAND | wxALL, 4);
    SetSizer(outer);
    m_link = std::make_unique<RefreshLink>(panel, [this] { ShowModel(); });
    ShowModel();
}

void PanelView::ShowModel() {
    const CPortMgrDlg::View view = m_panel.GetView();
    m_box->SetLabel(view.title);
    m_drivesLabel->SetLabel(view.drivesLabel);
    m_drives->ChangeValue(view.drives);
    m_status->SetLabel(view.status);
    m_result->ChangeValue(view.result);
    m_main->Set(view.mainRange, view.mainPosition, view.mainColor);
    m_secondary->Set(view.secondaryRange, view.secondaryPosition, CPortMgrDlg::blue);
    m_secondary->Show(view.secondaryVisible);
    for (wxWindow* control : {static_cast<wxWindow*>(m_drives), static_cast<wxWindow*>(m_result)}) {
        control->Enable(view.enabled);
    }
    Layout();
}

}  // namespace ostrel::views
