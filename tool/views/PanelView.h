#pragma once
// A port panel as the user sees it: a group box with the panel's title, the drive letters, the
// status line, the progress and result text, the main bar and the thin secondary bar.

#include <wx/panel.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <memory>

#include "tool/views/ColourBars.h"
#include "tool/views/RefreshLink.h"

class CPortMgrDlg;

namespace ostrel::views {

class PanelView : public wxPanel {
public:
    PanelView(wxWindow* parent, CPortMgrDlg& panel);

private:
    // The lines the result field shows at once.
    static constexpr int resultLines = 5;

    void ShowModel();

    CPortMgrDlg& m_panel;
    wxStaticBox* m_box;
    wxStaticText* m_drivesLabel;
    wxTextCtrl* m_drives;
    wxStaticText* m_status;
    wxTextCtrl* m_result;
    ProgressBarView* m_main;
    ProgressBarView* m_secondary;
    std::unique_ptr<RefreshLink> m_link;
};

}  // namespace ostrel::views
