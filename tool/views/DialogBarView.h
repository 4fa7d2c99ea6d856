#pragma once
// The dialog bar as the user sees it: the status information with its labels and values, the
// profile combo, the status line, the Start/Stop colour button and "Scan devices".

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/statbox.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include <map>
#include <memory>

#include "tool/views/ColourBars.h"
#include "tool/views/RefreshLink.h"

class CMainFrame;
class CQsDialogBar;

namespace ostrel::views {

class DialogBarView : public wxPanel {
public:
    DialogBarView(wxWindow* parent, CMainFrame& frame);

    ColourButtonView* StartButton() const { return m_button; }

private:
    void ShowModel();

    CMainFrame& m_frame;
    CQsDialogBar& m_bar;
    wxStaticBox* m_group;
    wxChoice* m_profiles;
    std::map<int, wxStaticText*> m_texts;
    ColourButtonView* m_button;
    wxButton* m_scan;
    std::unique_ptr<RefreshLink> m_link;
    std::unique_ptr<RefreshLink> m_buttonLink;
};

}  // namespace ostrel::views
